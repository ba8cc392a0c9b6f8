// The RPM indicator feature (0x807A) of the simulated wheel: an LED row of its
// own format and size with indicator modes, LED values and the three RPM
// values. It answers from that state and announces mode changes when a test
// makes them.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

class SimWheelRpmIndicator {
public:
    static constexpr std::uint16_t kFeatureId = 0x807A;

    struct Options {
        std::uint8_t format = 1; // 1: 3 bytes a value, 2: one byte, 3: one bit
        std::uint8_t led_count = 10;
        std::vector<std::uint8_t> modes = {0, 1, 2};
        std::uint8_t mode = 1;
    };

    static std::shared_ptr<SimWheelRpmIndicator> install(SimulatedVxpDevice& device,
                                                         Options options);
    SimWheelRpmIndicator(SimulatedVxpDevice& device, Options options);

    std::uint8_t feature_index() const { return feature_index_; }
    std::uint8_t mode() const;
    std::vector<int> leds() const;
    std::array<std::uint16_t, 3> rpm() const;

    // The wheel changes its mode by itself and says so (event 0).
    void change_mode(std::uint8_t mode);

    FeatureReply handle(const FeatureRequest& request);

private:
    SimulatedVxpDevice& device_;
    std::uint8_t feature_index_ = 0;
    const Options options_;

    mutable std::mutex row_mutex_; // guards every member below
    std::uint8_t mode_;
    std::vector<int> leds_;
    std::array<std::uint16_t, 3> rpm_{};
};

inline std::shared_ptr<SimWheelRpmIndicator>
install_wheel_rpm_indicator(SimulatedVxpDevice& device,
                            SimWheelRpmIndicator::Options options = {}) {
    return SimWheelRpmIndicator::install(device, std::move(options));
}

} // namespace ffbtest
