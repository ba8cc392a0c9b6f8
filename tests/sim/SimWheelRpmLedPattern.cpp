/*
 * Answers the RPM LED pattern feature of the simulated wheel from two maps: patterns keyed by
 * index and names keyed by index, both behind one mutex. install puts the feature in the device's
 * table, reusing an existing table index, and routes the device's requests to handle, which reads
 * and writes both maps. pattern and name let a test read the same state. An index never written
 * reads back as option 0 with all LEDs off, or as an empty name.
 */
#include "tests/sim/SimWheelRpmLedPattern.hpp"

#include "tests/sim/SimLedValues.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <cstddef>

namespace ffbtest {

SimWheelRpmLedPattern::SimWheelRpmLedPattern(Options options) : options_(options) {}

std::shared_ptr<SimWheelRpmLedPattern> SimWheelRpmLedPattern::install(SimulatedVxpDevice& device,
                                                                      Options options) {
    auto patterns = std::make_shared<SimWheelRpmLedPattern>(options);
    const auto existing = device.index_of(kFeatureId);
    // Reuses the index if the feature is already in the device's table, so a second install adds
    // no second table entry.
    patterns->feature_index_ = existing ? *existing : device.add_feature(kFeatureId);
    // The handler holds a shared_ptr copy, which keeps this object alive for as long as the device
    // keeps the handler.
    device.set_handler(kFeatureId, [patterns](const FeatureRequest& request) {
        return patterns->handle(request);
    });
    return patterns;
}

SimWheelRpmLedPattern::Pattern SimWheelRpmLedPattern::pattern(std::uint8_t index) const {
    std::lock_guard<std::mutex> lock(patterns_mutex_);
    const auto it = patterns_.find(index);
    return it == patterns_.end() ? Pattern{0, std::vector<int>(options_.led_count, 0)} : it->second;
}

std::string SimWheelRpmLedPattern::name(std::uint8_t index) const {
    std::lock_guard<std::mutex> lock(patterns_mutex_);
    const auto it = names_.find(index);
    return it == names_.end() ? std::string() : it->second;
}

FeatureReply SimWheelRpmLedPattern::handle(const FeatureRequest& request) {
    std::lock_guard<std::mutex> lock(patterns_mutex_);
    const Bytes& p = request.params;
    const std::uint8_t index = byte_at(p, 0);
    // Function 0 takes no index, so the range check is skipped for it. With the default counts 3
    // and 2, indexes 0 through 5 pass.
    const bool valid = index <= options_.pattern_count1 + options_.pattern_count2;
    if (request.function != 0 && !valid) {
        return FeatureReply::error(frames::vxp20::kInvalidArgument);
    }
    switch (request.function) {
    case 0:
        return FeatureReply::payload({options_.pattern_count1, options_.pattern_count2,
                                      options_.max_name_length, options_.format,
                                      options_.led_count});
    case 1: {
        const auto it = patterns_.find(index);
        const Pattern stored = it == patterns_.end()
                                   ? Pattern{0, std::vector<int>(options_.led_count, 0)}
                                   : it->second;
        Bytes out{index, stored.option};
        // After the index and option bytes, the LED values are packed in the announced format for
        // the announced LED count.
        sim_leds::encode(options_.format, options_.led_count, out, stored.values);
        return FeatureReply::payload(out);
    }
    case 2:
        // Bytes from 2 on are decoded with the same format and count, and the result replaces any
        // earlier pattern at that index.
        patterns_[index] = Pattern{
            byte_at(p, 1), sim_leds::decode(options_.format, options_.led_count, bytes_from(p, 2))};
        return FeatureReply::payload({});
    case 3: {
        const auto it = names_.find(index);
        const std::string name = it == names_.end() ? std::string() : it->second;
        // The reply is the index, the length, then the name's bytes; an index with no name answers
        // length 0.
        Bytes out{index, static_cast<std::uint8_t>(name.size())};
        out.insert(out.end(), name.begin(), name.end());
        return FeatureReply::payload(out);
    }
    case 4: {
        const std::size_t length = byte_at(p, 1);
        // The length byte must exceed neither the announced maximum nor the bytes actually sent
        // after it. For example, length 4 with only 3 name bytes is refused.
        if (length > options_.max_name_length || length > bytes_from(p, 2).size()) {
            return FeatureReply::error(frames::vxp20::kInvalidArgument);
        }
        names_[index] =
            std::string(p.begin() + 2, p.begin() + 2 + static_cast<std::ptrdiff_t>(length));
        return FeatureReply::payload({});
    }
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

} // namespace ffbtest
