// A simulated device acting as a hub of the sub-devices feature (0x0009):
// sub-devices (each a SimulatedVxpDevice of its own) are plugged in and out at
// a number, each change is reported as the feature's event, and the
// enumeration request reports every sub-device present. Frames the host
// writes to a sub-device's number (byte 1) reach that sub-device, which
// answers them as any simulated device does; its unsolicited reports come out
// of the hub with byte 1 set to its number. Frames to a number without a
// sub-device go unanswered. All members are thread-safe.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

class SimSubdeviceHub : public std::enable_shared_from_this<SimSubdeviceHub> {
public:
    static constexpr std::uint16_t kFeatureId = 0x0009;
    // Bit 7 of a sub-device's flags byte.
    static constexpr std::uint8_t kPresent = 0x80;

    struct Options {
        // Byte 1 of the global information (function 0); byte 0 is the number
        // of sub-devices present.
        std::uint8_t info_flags = 0;
    };

    // Adds 0x0009 to the hub's table when missing and installs its handler and
    // the routing of frames to sub-devices.
    static std::shared_ptr<SimSubdeviceHub> install(const std::shared_ptr<SimulatedVxpDevice>& hub);
    static std::shared_ptr<SimSubdeviceHub> install(const std::shared_ptr<SimulatedVxpDevice>& hub,
                                                    Options options);
    explicit SimSubdeviceHub(Options options);

    // Plugs `device` in at `number` and reports it present, with `report_size`
    // as byte 2 of the report. A device already there is replaced.
    void add_subdevice(std::uint8_t number, std::shared_ptr<SimulatedVxpDevice> device,
                       std::uint8_t report_size = 20);
    // Unplugs the sub-device at `number` and reports it absent.
    void remove_subdevice(std::uint8_t number);
    // Reports the sub-device at `number` with `flags` (and byte 2) as they
    // are, without plugging anything in or out.
    void report(std::uint8_t number, std::uint8_t flags, std::uint8_t report_size);

    std::uint8_t feature_index() const { return feature_index_; }
    std::shared_ptr<SimulatedVxpDevice> subdevice(std::uint8_t number) const;
    // Enumeration requests (function 2) received so far.
    std::size_t enumerations() const;

    FeatureReply handle(const FeatureRequest& request);

private:
    struct Plugged {
        std::shared_ptr<SimulatedVxpDevice> device;
        std::uint8_t report_size = 20;
    };

    std::vector<InputReport> route(const Bytes& frame);
    void forward_unsolicited(std::uint8_t number);

    const Options options_;
    std::uint8_t feature_index_ = 0;
    std::weak_ptr<SimulatedVxpDevice> hub_;

    mutable std::mutex subdevices_mutex_; // guards subdevices_ and enumerations_
    std::map<std::uint8_t, Plugged> subdevices_;
    std::size_t enumerations_ = 0;
};

} // namespace ffbtest
