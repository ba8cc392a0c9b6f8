/*
 * Simulates the wheel's tuning features with one object whose state sits behind a single mutex:
 * the six clutch setting bytes, the 32-bit clutch values, the centre and current position, and up
 * to two 16-bit values per tuning feature. install_wheel_tuning registers each feature id on the
 * device. It sends clutch and centre requests to their own handlers and all six tuning features to
 * tuning_value, which uses layout_of to map a function number to a value's getter or setter.
 * Multi-byte fields travel big-endian. Clutch and tuning setters answer with an empty payload,
 * then a notification carrying the new state.
 */
#include "tests/sim/SimWheelTuning.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

namespace ffbtest {

namespace {

// Missing parameter bytes read as 0, so short requests are answered as if zero-padded.
std::uint8_t param(const FeatureRequest& request, std::size_t i) {
    return i < request.params.size() ? request.params[i] : 0;
}

// Big-endian: bytes 0x12 and 0x34 at i and i+1 give 0x1234.
std::uint16_t param16(const FeatureRequest& request, std::size_t i) {
    return static_cast<std::uint16_t>((param(request, i) << 8) | param(request, i + 1));
}

Bytes be16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Where a tuning feature keeps its functions: the information getter (if
// any), then per value a getter and a setter.
struct ValueLayout {
    bool has_info = false;
    int values = 1;
};

// Brake force, torque limit and operating range put an info getter at function 0. Fluxforce has
// two values, and every other id has one value and no info function.
ValueLayout layout_of(std::uint16_t feature_id) {
    switch (feature_id) {
    case SimWheelTuning::kBrakeForceId:
    case SimWheelTuning::kTorqueLimitId:
    case SimWheelTuning::kOperatingRangeId:
        return {true, 1};
    case SimWheelTuning::kFluxforceId:
        return {false, 2};
    default:
        return {false, 1};
    }
}

} // namespace

SimWheelTuning::SimWheelTuning(WheelTuningOptions options) : options_(options) {
    values_[kCenterSpringId] = {0x4000, 0};
    values_[kGlobalDampingId] = {0x1000, 0};
    values_[kBrakeForceId] = {0x0064, 0};
    values_[kTorqueLimitId] = {0x0050, 0};
    values_[kOperatingRangeId] = {options_.range_maximum, 0};
    values_[kFluxforceId] = {0x0100, 0x0200};
    // Clutch values exist for indexes 0 to 2; any other index answers out of range until
    // set_clutch_value adds it.
    clutch_values_ = {{0, 0x01020304}, {1, 0x00000040}, {2, 0x0000FFFF}};
}

FeatureReply SimWheelTuning::dual_clutch(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    switch (request.function) {
    case 0:
        return FeatureReply::payload({1});
    case 1: {
        const auto it = clutch_values_.find(param(request, 0));
        if (it == clutch_values_.end()) {
            return FeatureReply::error(frames::vxp20::kOutOfRange);
        }
        // The 32-bit value goes out high half first, so 0x01020304 becomes the bytes 01 02 03 04.
        Bytes out = be16(static_cast<std::uint16_t>(it->second >> 16));
        const Bytes low = be16(static_cast<std::uint16_t>(it->second));
        out.insert(out.end(), low.begin(), low.end());
        return FeatureReply::payload(out);
    }
    case 2:
        return FeatureReply::payload({clutch_[0], clutch_[1], clutch_[2], clutch_[3]});
    case 3: {
        // Both flags are normalised to 0 or 1, while the two bite points are kept as sent.
        clutch_[0] = param(request, 0) != 0 ? 1 : 0;
        clutch_[1] = param(request, 1);
        clutch_[2] = param(request, 2);
        clutch_[3] = param(request, 3) != 0 ? 1 : 0;
        // The clutch engages as a pair once both paddles have a bite point.
        clutch_[4] = (clutch_[1] != 0 && clutch_[2] != 0) ? 2 : 1;
        clutch_[5] = clutch_[0];
        // The event 0 notification carries all six bytes, including the derived state and the copy
        // of the first flag.
        return FeatureReply::payload({}).then_notify(0, Bytes(clutch_.begin(), clutch_.end()));
    }
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

FeatureReply SimWheelTuning::center_position(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    switch (request.function) {
    case 0:
        return FeatureReply::payload({1});
    case 1:
        return FeatureReply::payload(be16(position_));
    case 2:
        return FeatureReply::payload(be16(center_));
    case 3:
        center_ = param16(request, 0);
        return FeatureReply::payload({});
    // Function 4 resets the centre to its default; the reported position changes only through
    // set_position.
    case 4:
        center_ = kDefaultCenter;
        return FeatureReply::payload({});
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

FeatureReply SimWheelTuning::tuning_value(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    const ValueLayout layout = layout_of(request.feature_id);
    int function = request.function;
    // With an info function at 0, the other functions shift down by one. For brake force, function
    // 1 gets the value and function 2 sets it.
    if (layout.has_info) {
        if (function == 0) {
            if (request.feature_id == kOperatingRangeId) {
                // Operating range info is minimum, maximum and step, each big-endian. With the
                // defaults 40, 900 and 10 that is 00 28 03 84 00 0A.
                Bytes out = be16(options_.range_minimum);
                for (const auto v : {options_.range_maximum, options_.range_step}) {
                    const Bytes b = be16(v);
                    out.insert(out.end(), b.begin(), b.end());
                }
                return FeatureReply::payload(out);
            }
            return FeatureReply::payload(
                {request.feature_id == kBrakeForceId ? options_.brake_info : options_.torque_info});
        }
        --function;
    }
    // Each value takes two functions, getter then setter. For fluxforce, functions 0 and 1 handle
    // the first gain, 2 and 3 the second, and 4 is refused.
    const int which = function / 2;
    if (which >= layout.values) {
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
    auto& value = values_[request.feature_id][static_cast<std::size_t>(which)];
    if (function % 2 == 0) {
        return FeatureReply::payload(be16(value));
    }
    const std::uint16_t wanted = param16(request, 0);
    // Only the operating range is bounded. With the defaults, a request of 30 or 901 is refused
    // and the stored value is kept.
    if (request.feature_id == kOperatingRangeId &&
        (wanted < options_.range_minimum || wanted > options_.range_maximum)) {
        return FeatureReply::error(frames::vxp20::kInvalidArgument);
    }
    value = wanted;
    // Each value has its own event: the first value's is 0, the second's 1.
    return FeatureReply::payload({}).then_notify(static_cast<std::uint8_t>(which), be16(value));
}

std::uint16_t SimWheelTuning::value(std::uint16_t feature_id, int which) const {
    std::lock_guard lock(state_mutex_);
    const auto it = values_.find(feature_id);
    // Only the low bit of which is used, so 2 reads the first value again. Unknown features read
    // 0.
    return it == values_.end() ? 0 : it->second[static_cast<std::size_t>(which & 1)];
}

std::array<std::uint8_t, 6> SimWheelTuning::clutch() const {
    std::lock_guard lock(state_mutex_);
    return clutch_;
}

void SimWheelTuning::set_clutch_value(std::uint8_t index, std::uint32_t value) {
    std::lock_guard lock(state_mutex_);
    clutch_values_[index] = value;
}

void SimWheelTuning::set_position(std::uint16_t position) {
    std::lock_guard lock(state_mutex_);
    position_ = position;
}

std::uint16_t SimWheelTuning::center() const {
    std::lock_guard lock(state_mutex_);
    return center_;
}

std::shared_ptr<SimWheelTuning> install_wheel_tuning(SimulatedVxpDevice& device,
                                                     WheelTuningOptions options) {
    auto tuning = std::make_shared<SimWheelTuning>(options);
    // Adds the feature only when the device lacks it, then installs the handler either way.
    const auto add = [&device](std::uint16_t id, FeatureHandler handler) {
        if (!device.index_of(id)) {
            device.add_feature(id);
        }
        device.set_handler(id, std::move(handler));
    };
    add(SimWheelTuning::kDualClutchId,
        [tuning](const FeatureRequest& r) { return tuning->dual_clutch(r); });
    add(SimWheelTuning::kCenterPositionId,
        [tuning](const FeatureRequest& r) { return tuning->center_position(r); });
    for (const auto id : {SimWheelTuning::kCenterSpringId, SimWheelTuning::kGlobalDampingId,
                          SimWheelTuning::kBrakeForceId, SimWheelTuning::kTorqueLimitId,
                          SimWheelTuning::kOperatingRangeId, SimWheelTuning::kFluxforceId}) {
        add(id, [tuning](const FeatureRequest& r) { return tuning->tuning_value(r); });
    }
    return tuning;
}

} // namespace ffbtest
