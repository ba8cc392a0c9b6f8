/*
 * Simulates three wheel features that share one mutex: a legacy per-axis scaling curve, a response
 * curve per axis, and a combined-pedals flag. A response curve is replaced only through a write
 * sequence: function 3 picks the axis and clears the staging list, function 4 appends points, and
 * function 5 commits them when there are at least two. Each axis keeps a saved copy beside the
 * current curve; functions 8 and 9 copy one into the other, and function 1 reports whether they
 * differ. install_wheel_curves adds the features and routes each to its handler.
 */
#include "tests/sim/SimWheelCurves.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>

namespace ffbtest {

namespace {

// Reads past the end of the parameters as 0, like byte_at.
std::uint8_t param(const FeatureRequest& request, std::size_t i) {
    return i < request.params.size() ? request.params[i] : 0;
}

std::uint16_t param16(const FeatureRequest& request, std::size_t i) {
    return static_cast<std::uint16_t>((param(request, i) << 8) | param(request, i + 1));
}

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

FeatureReply error(std::uint8_t code) {
    return FeatureReply::error(code);
}

} // namespace

// Axes are numbered 0 to axes - 1; each starts linear with an equal saved copy, so none reports
// unsaved changes.
SimWheelCurves::SimWheelCurves(WheelCurvesOptions options) : options_(options) {
    for (std::uint8_t axis = 0; axis < options_.axes; ++axis) {
        legacy_[axis] = Legacy{};
        curves_[axis] = linear();
        saved_[axis] = linear();
    }
}

std::vector<SimCurvePoint> SimWheelCurves::linear() {
    return {{0, 0}, {0xFFFF, 0xFFFF}};
}

std::uint16_t SimWheelCurves::interpolate(const std::vector<SimCurvePoint>& curve,
                                          std::uint16_t input) {
    // With no points the input passes through unchanged.
    if (curve.empty()) {
        return input;
    }
    // Inputs at or below the first point clamp to its output.
    if (input <= curve.front().input) {
        return curve.front().output;
    }
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const auto& a = curve[i - 1];
        const auto& b = curve[i];
        // The first segment whose end reaches the input is used; equal inputs on a segment act as
        // a vertical step and return the later output.
        if (input <= b.input) {
            if (b.input == a.input) {
                return b.output;
            }
            const long long span = b.input - a.input;
            const long long rise = static_cast<long long>(b.output) - a.output;
            // Integer division truncates and long long keeps falling segments correct; e.g. points
            // {0,0} and {100,50} map input 30 to 0 + 50 * 30 / 100 = 15.
            return static_cast<std::uint16_t>(a.output + rise * (input - a.input) / span);
        }
    }
    // Inputs beyond the last point clamp to its output.
    return curve.back().output;
}

FeatureReply SimWheelCurves::legacy_curve(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    // Function 0 is answered before any axis lookup, so it needs no parameters.
    if (request.function == 0) {
        return FeatureReply::payload({options_.axes});
    }
    const auto axis = legacy_.find(param(request, 0));
    // An unknown function is reported as such even when the axis is unknown too.
    if (request.function > 4) {
        return error(frames::vxp20::kInvalidFunctionId);
    }
    if (axis == legacy_.end()) {
        return error(frames::vxp20::kOutOfRange);
    }
    Legacy& curve = axis->second;
    switch (request.function) {
    case 1: { // input range, resolution in bits, whether the axis is a pedal
        Bytes out;
        put16(out, 0);
        put16(out, 0xFFFF);
        out.push_back(16);
        // Axis 0 is reported as not a pedal, every other axis as a pedal.
        out.push_back(axis->first == 0 ? 0 : 1);
        return FeatureReply::payload(out);
    }
    case 2:
        return FeatureReply::payload({curve.value1, curve.value2, curve.value3, curve.flag});
    case 3:
        // Stores parameter bytes 1 to 3 and only bit 0 of byte 4.
        curve = Legacy{param(request, 1), param(request, 2), param(request, 3),
                       static_cast<std::uint8_t>(param(request, 4) & 1)};
        return FeatureReply::payload({});
    default: { // the input scaled by value1 / 50
        // The result is clamped to 0xFFFF; e.g. input 1000 with value1 100 gives 2000, and value1
        // 50 returns the input unchanged. The product stays below 65535 * 255, which fits
        // unsigned.
        const unsigned scaled = param16(request, 1) * curve.value1 / 50u;
        Bytes out;
        put16(out, static_cast<std::uint16_t>(std::min(scaled, 0xFFFFu)));
        return FeatureReply::payload(out);
    }
    }
}

FeatureReply SimWheelCurves::response_curve(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    const std::uint8_t axis = param(request, 0);
    // Byte 0 is the axis for every function except 4, where it is the point count.
    const bool known_axis = curves_.count(axis) != 0;
    switch (request.function) {
    case 0:
        return FeatureReply::payload({options_.axes, options_.points_per_read,
                                      options_.points_per_write, options_.max_points});
    case 1: {
        if (!known_axis) {
            return error(frames::vxp20::kOutOfRange);
        }
        Bytes out{axis};
        put16(out, 0);
        put16(out, 0xFFFF);
        out.push_back(0);
        put16(out, static_cast<std::uint16_t>(curves_[axis].size()));
        put16(out, options_.max_points);
        // Reports 1 while the current curve differs from the saved copy.
        out.push_back(curves_[axis] == saved_[axis] ? 0 : 1); // unsaved changes
        return FeatureReply::payload(out);
    }
    case 2: {
        const std::uint16_t first = param16(request, 1);
        const std::uint8_t n = param(request, 3);
        // The window must lie inside the curve; e.g. with 5 points, first 3 and n 2 is accepted,
        // first 3 and n 3 is refused.
        if (!known_axis || n > options_.points_per_read ||
            std::size_t{first} + n > curves_[axis].size()) {
            return error(frames::vxp20::kOutOfRange);
        }
        // Three zero bytes, then the count, then 4 bytes per point: input and output, big-endian.
        Bytes out{0, 0, 0, n};
        for (std::size_t i = 0; i < n; ++i) {
            put16(out, curves_[axis][first + i].input);
            put16(out, curves_[axis][first + i].output);
        }
        return FeatureReply::payload(out);
    }
    case 3:
        if (!known_axis) {
            return error(frames::vxp20::kOutOfRange);
        }
        writing_axis_ = axis;
        // Starting again discards any points staged by an earlier write.
        staging_.clear();
        return FeatureReply::payload({});
    case 4: {
        const std::uint8_t n = param(request, 0);
        if (writing_axis_ < 0) {
            return error(frames::vxp20::kNotAllowed);
        }
        // Each point takes 4 bytes after the count byte, so n = 2 needs at least 9 parameter
        // bytes.
        if (n > options_.points_per_write || request.params.size() < 1 + 4u * n) {
            return error(frames::vxp20::kInvalidArgument);
        }
        // Limits the total staged across all function 4 requests, not just this one.
        if (staging_.size() + n > options_.max_points) {
            return error(frames::vxp20::kOutOfRange);
        }
        for (std::size_t i = 0; i < n; ++i) {
            staging_.push_back({param16(request, 1 + 4 * i), param16(request, 3 + 4 * i)});
        }
        return FeatureReply::payload({});
    }
    case 5: {
        if (writing_axis_ < 0) {
            return error(frames::vxp20::kNotAllowed);
        }
        const auto target = static_cast<std::uint8_t>(writing_axis_);
        // The write ends here whether or not the points are accepted.
        writing_axis_ = -1;
        // A curve needs two points; a shorter one is refused and the old one kept.
        const std::uint8_t status = staging_.size() < 2 ? 1 : 0;
        if (status == 0) {
            curves_[target] = staging_;
        }
        // Status, axis, then the point count the axis has now, which is the old count after a
        // refusal.
        Bytes out{status, target};
        put16(out, static_cast<std::uint16_t>(curves_[target].size()));
        return FeatureReply::payload(out);
    }
    case 6:
        // Abandons any write in progress even for an unknown axis; only the current curve is
        // reset, so the axis shows unsaved changes unless its saved copy was linear.
        writing_axis_ = -1;
        if (known_axis) {
            curves_[axis] = linear();
        }
        return FeatureReply::payload({});
    case 7: {
        if (!known_axis) {
            return error(frames::vxp20::kOutOfRange);
        }
        const std::uint16_t input = param16(request, 1);
        Bytes out{0};
        put16(out, input);
        put16(out, interpolate(curves_[axis], input));
        return FeatureReply::payload(out);
    }
    case 8:
    case 9: {
        if (!known_axis) {
            return error(frames::vxp20::kOutOfRange);
        }
        if (request.function == 8) {
            // Function 8 saves the current curve, function 9 restores the saved one.
            saved_[axis] = curves_[axis];
        } else {
            curves_[axis] = saved_[axis];
        }
        // Event 0 completes a save, event 1 a reload: the axis and status 0.
        return FeatureReply::payload({}).then_notify(request.function == 8 ? 0 : 1, {axis, 0});
    }
    default:
        return error(frames::vxp20::kInvalidFunctionId);
    }
}

FeatureReply SimWheelCurves::combined_pedals(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    switch (request.function) {
    case 0:
        return FeatureReply::payload({static_cast<std::uint8_t>(combined_ ? 1 : 0)});
    case 1:
        // Only bit 0 of byte 0 sets the flag, and the change is announced as event 0.
        combined_ = (param(request, 0) & 1) != 0;
        return FeatureReply::payload({}).then_notify(
            0, {static_cast<std::uint8_t>(combined_ ? 1 : 0)});
    default:
        return error(frames::vxp20::kInvalidFunctionId);
    }
}

std::vector<SimCurvePoint> SimWheelCurves::curve(std::uint8_t axis) const {
    std::lock_guard lock(state_mutex_);
    const auto it = curves_.find(axis);
    // An unknown axis yields an empty curve.
    return it == curves_.end() ? std::vector<SimCurvePoint>{} : it->second;
}

std::vector<SimCurvePoint> SimWheelCurves::saved_curve(std::uint8_t axis) const {
    std::lock_guard lock(state_mutex_);
    const auto it = saved_.find(axis);
    return it == saved_.end() ? std::vector<SimCurvePoint>{} : it->second;
}

bool SimWheelCurves::combined() const {
    std::lock_guard lock(state_mutex_);
    return combined_;
}

std::shared_ptr<SimWheelCurves> install_wheel_curves(SimulatedVxpDevice& device,
                                                     WheelCurvesOptions options) {
    auto curves = std::make_shared<SimWheelCurves>(options);
    // Only features missing from the table are added; the handlers are installed for all three
    // either way.
    for (const auto id : {SimWheelCurves::kLegacyCurveId, SimWheelCurves::kCurveId,
                          SimWheelCurves::kCombinedPedalsId}) {
        if (!device.index_of(id)) {
            device.add_feature(id);
        }
    }
    device.set_handler(SimWheelCurves::kLegacyCurveId,
                       [curves](const FeatureRequest& r) { return curves->legacy_curve(r); });
    device.set_handler(SimWheelCurves::kCurveId,
                       [curves](const FeatureRequest& r) { return curves->response_curve(r); });
    device.set_handler(SimWheelCurves::kCombinedPedalsId,
                       [curves](const FeatureRequest& r) { return curves->combined_pedals(r); });
    return curves;
}

} // namespace ffbtest
