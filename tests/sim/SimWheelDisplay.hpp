// The display game data feature (0x8130) of the simulated wheel: it lists its
// layout descriptors, shows its idle screen or the last layout set, and refuses
// a layout id it did not announce or content shorter than the layout's fields.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

// One six-byte layout descriptor: id, type (1..10 for A..J, 0 ends the list),
// then the four length bytes.
using SimLayoutDescriptor = std::array<std::uint8_t, 6>;

class SimWheelDisplay {
public:
    static constexpr std::uint16_t kFeatureId = 0x8130;

    struct Shown {
        std::uint8_t layout_id = 0;
        Bytes content; // after the id, as received
    };

    static std::shared_ptr<SimWheelDisplay> install(SimulatedVxpDevice& device,
                                                    std::vector<SimLayoutDescriptor> descriptors);

    explicit SimWheelDisplay(std::vector<SimLayoutDescriptor> descriptors);

    std::uint8_t feature_index() const { return feature_index_; }
    bool idle() const;
    // The last layout set since the last idle; empty while idle.
    std::optional<Shown> shown() const;

    FeatureReply handle(const FeatureRequest& request);

private:
    std::uint8_t feature_index_ = 0;
    const std::vector<SimLayoutDescriptor> descriptors_;

    mutable std::mutex screen_mutex_; // guards shown_
    std::optional<Shown> shown_;
};

inline std::shared_ptr<SimWheelDisplay>
install_wheel_display(SimulatedVxpDevice& device, std::vector<SimLayoutDescriptor> descriptors) {
    return SimWheelDisplay::install(device, std::move(descriptors));
}

} // namespace ffbtest
