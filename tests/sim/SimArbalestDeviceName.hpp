// The device-name feature (Arbalest 0x0101) of the simulated device: a name, a
// factory default and the longest name it takes. A set name is announced as a
// name change (event 0) right after the reply; a name longer than the device
// takes is refused with the Arbalest "invalid parameter" error. Replies are cut
// to one long report like every reply of the simulated device, so a name
// longer than 14 bytes reaches the host cut short behind its full length byte.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ffbtest {

class SimulatedVxpDevice;

class SimArbalestDeviceName {
public:
    static constexpr std::uint16_t kFeatureId = 0x0101;

    struct Options {
        std::string name = "Earbuds";
        std::string default_name = "Earbuds";
        std::uint8_t max_length = 12;
        // Byte 0 of the name reply.
        std::uint8_t name_flags = 0x01;
    };

    static std::shared_ptr<SimArbalestDeviceName> install(SimulatedVxpDevice& device,
                                                          Options options);
    explicit SimArbalestDeviceName(Options options);

    std::uint8_t feature_index() const { return feature_index_; }
    std::string name() const;

    FeatureReply handle(const FeatureRequest& request);

private:
    std::uint8_t feature_index_ = 0;
    const Options options_;

    mutable std::mutex name_mutex_; // guards name_
    std::string name_;
};

inline std::shared_ptr<SimArbalestDeviceName>
install_arbalest_device_name(SimulatedVxpDevice& device, SimArbalestDeviceName::Options options) {
    return SimArbalestDeviceName::install(device, std::move(options));
}

} // namespace ffbtest
