// The force feedback feature (0x8123) of the simulated wheel: a table of effect
// slots of the wheel's size that answers downloads, state changes, destruction
// and reset from its own state, keeps the gains and the rotation range, and
// sends expired-effect notifications when a test tells it to. Requests are
// decoded by the wire format alone, so whatever the host sends is what lands in
// the table.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

// One stored effect as the wheel understood its record.
struct SimForceEffect {
    std::uint8_t type = 0;    // bits 0-3 of the control byte
    std::uint8_t options = 0; // bits 4-6
    bool play = false;        // bit 7: started on download
    std::uint16_t duration = 0;
    std::uint16_t start_delay = 0;
    std::uint8_t state = 1; // 1 stopped, 2 playing, 3 paused
    Bytes record;           // the whole record as received, slot byte included
};

class SimWheelForceFeedback {
public:
    static constexpr std::uint16_t kFeatureId = 0x8123;
    // Error bytes of the answers the wheel refuses.
    static constexpr std::uint8_t kTableFull = 3;  // VXP 2.0 "out of range"
    static constexpr std::uint8_t kBadRequest = 2; // VXP 2.0 "invalid argument"

    struct Options {
        std::uint8_t slot_count = 16; // slots 1..slot_count
        std::uint8_t info_first = 0;  // the two getInfo bytes
        std::uint8_t info_second = 0;
        std::uint16_t aperture = 900;
        std::uint16_t gain_first = 0xFFFF;
        std::uint16_t gain_second = 0;
    };

    // Adds 0x8123 to the device's feature table when it is not there yet and
    // installs the handler. The device must outlive the returned object's use
    // of expire().
    static std::shared_ptr<SimWheelForceFeedback> install(SimulatedVxpDevice& device,
                                                          Options options);

    std::uint8_t feature_index() const { return feature_index_; }

    // ---- the wheel's state ----
    std::optional<SimForceEffect> effect(std::uint8_t slot) const;
    std::vector<std::uint8_t> stored_slots() const;
    std::uint16_t aperture() const;
    std::uint16_t gain_first() const;
    std::uint16_t gain_second() const;
    int resets() const;

    // The listed effects run out: each stored one is stopped, and the host is
    // told with notifications [N, slots...] of at most 15 slots each, the
    // slots as given (also ones the wheel does not hold). An empty list sends
    // one notification of no slot.
    void expire(const std::vector<std::uint8_t>& slots);

    FeatureReply handle(const FeatureRequest& request);

    SimWheelForceFeedback(SimulatedVxpDevice& device, std::uint8_t feature_index, Options options);

private:
    FeatureReply download(const Bytes& record);
    FeatureReply set_state(const Bytes& params);
    FeatureReply destroy(const Bytes& params);

    SimulatedVxpDevice& device_;
    const std::uint8_t feature_index_;
    const Options options_;

    mutable std::mutex table_mutex_; // guards every member below
    std::map<std::uint8_t, SimForceEffect> effects_;
    std::uint16_t aperture_;
    std::uint16_t gain_first_;
    std::uint16_t gain_second_;
    int resets_ = 0;
};

// The installer the feature tests and the driver's tests call.
inline std::shared_ptr<SimWheelForceFeedback>
install_wheel_force_feedback(SimulatedVxpDevice& device,
                             SimWheelForceFeedback::Options options = {}) {
    return SimWheelForceFeedback::install(device, options);
}

} // namespace ffbtest
