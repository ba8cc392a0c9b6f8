// The RPM LED pattern feature (0x807B) of the simulated wheel: numbered LED
// patterns with an option byte and names, within the limits it announces.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

class SimWheelRpmLedPattern {
public:
    static constexpr std::uint16_t kFeatureId = 0x807B;

    // Limits announced by function 0, in this order: the two pattern counts, the name length
    // limit, the LED format and the LED count. Index checks allow up to the sum of both counts.
    struct Options {
        std::uint8_t pattern_count1 = 3;
        std::uint8_t pattern_count2 = 2;
        std::uint8_t max_name_length = 10;
        std::uint8_t format = 2;
        std::uint8_t led_count = 8;
    };
    // One stored pattern: the option byte that function 1 echoes, and one value per LED as
    // sim_leds decodes them.
    struct Pattern {
        std::uint8_t option = 0;
        std::vector<int> values;
    };

    static std::shared_ptr<SimWheelRpmLedPattern> install(SimulatedVxpDevice& device,
                                                          Options options);
    explicit SimWheelRpmLedPattern(Options options);

    std::uint8_t feature_index() const { return feature_index_; }
    Pattern pattern(std::uint8_t index) const;
    std::string name(std::uint8_t index) const;

    FeatureReply handle(const FeatureRequest& request);

private:
    // Table index given by the device at install; it stays 0 until install has run.
    std::uint8_t feature_index_ = 0;
    const Options options_;

    // One lock covers both maps, so handle and the test getters see names and patterns change
    // together.
    mutable std::mutex patterns_mutex_; // guards patterns_ and names_
    std::map<std::uint8_t, Pattern> patterns_;
    std::map<std::uint8_t, std::string> names_;
};

inline std::shared_ptr<SimWheelRpmLedPattern>
install_wheel_rpm_led_pattern(SimulatedVxpDevice& device,
                              SimWheelRpmLedPattern::Options options = {}) {
    return SimWheelRpmLedPattern::install(device, options);
}

} // namespace ffbtest
