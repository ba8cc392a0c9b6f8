// The axis-response side of the simulated wheel: the legacy per-axis curve
// description (0x80A3), whole response curves stored per axis and saved to and
// reloaded from the wheel's memory (0x80A4), and the combined-pedals switch
// (0x80D0). It answers from its own state by the features' wire formats and
// sends the completion and change notifications a wheel sends.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

struct SimCurvePoint {
    std::uint16_t input = 0;
    std::uint16_t output = 0;

    friend bool operator==(const SimCurvePoint&, const SimCurvePoint&) = default;
};

struct WheelCurvesOptions {
    std::uint8_t axes = 3;
    std::uint8_t points_per_read = 3;
    std::uint8_t points_per_write = 3;
    std::uint8_t max_points = 32;
};

class SimWheelCurves {
public:
    static constexpr std::uint16_t kLegacyCurveId = 0x80A3;
    static constexpr std::uint16_t kCurveId = 0x80A4;
    static constexpr std::uint16_t kCombinedPedalsId = 0x80D0;

    explicit SimWheelCurves(WheelCurvesOptions options);

    FeatureReply legacy_curve(const FeatureRequest& request);
    FeatureReply response_curve(const FeatureRequest& request);
    FeatureReply combined_pedals(const FeatureRequest& request);

    // The curve the axis answers with, and the one kept in the wheel's memory.
    std::vector<SimCurvePoint> curve(std::uint8_t axis) const;
    std::vector<SimCurvePoint> saved_curve(std::uint8_t axis) const;
    bool combined() const;

    // Straight line from (0, 0) to (0xFFFF, 0xFFFF): every axis's curve at first.
    static std::vector<SimCurvePoint> linear();

private:
    struct Legacy {
        std::uint8_t value1 = 50;
        std::uint8_t value2 = 0;
        std::uint8_t value3 = 0;
        std::uint8_t flag = 0;
    };

    static std::uint16_t interpolate(const std::vector<SimCurvePoint>& curve, std::uint16_t input);

    const WheelCurvesOptions options_;
    mutable std::mutex state_mutex_; // guards every member below
    std::map<std::uint8_t, Legacy> legacy_;
    std::map<std::uint8_t, std::vector<SimCurvePoint>> curves_;
    std::map<std::uint8_t, std::vector<SimCurvePoint>> saved_;
    int writing_axis_ = -1; // the axis of a curve write in progress
    std::vector<SimCurvePoint> staging_;
    bool combined_ = false;
};

// Adds 0x80A3, 0x80A4 and 0x80D0 to the device's feature table and answers them.
std::shared_ptr<SimWheelCurves> install_wheel_curves(SimulatedVxpDevice& device,
                                                     WheelCurvesOptions options = {});

} // namespace ffbtest
