// The tuning side of the simulated wheel: the dual clutch (0x8127), the wheel
// centre position (0x812C) and the 16-bit tuning values of 0x8131, 0x8133,
// 0x8134, 0x8136, 0x8138 and 0x8139. Every value set by the host is stored and
// reported back with the feature's change notification, as the wheel does for
// changes from its own controls too.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace ffbtest {

class SimulatedVxpDevice;

struct WheelTuningOptions {
    std::uint16_t range_minimum = 40;
    std::uint16_t range_maximum = 900;
    std::uint16_t range_step = 10;
    std::uint8_t brake_info = 1;
    std::uint8_t torque_info = 1;
};

class SimWheelTuning {
public:
    static constexpr std::uint16_t kDualClutchId = 0x8127;
    static constexpr std::uint16_t kCenterPositionId = 0x812C;
    static constexpr std::uint16_t kCenterSpringId = 0x8131;
    static constexpr std::uint16_t kGlobalDampingId = 0x8133;
    static constexpr std::uint16_t kBrakeForceId = 0x8134;
    static constexpr std::uint16_t kTorqueLimitId = 0x8136;
    static constexpr std::uint16_t kOperatingRangeId = 0x8138;
    static constexpr std::uint16_t kFluxforceId = 0x8139;
    static constexpr std::uint16_t kDefaultCenter = 0x8000;

    explicit SimWheelTuning(WheelTuningOptions options);

    FeatureReply dual_clutch(const FeatureRequest& request);
    FeatureReply center_position(const FeatureRequest& request);
    FeatureReply tuning_value(const FeatureRequest& request);

    // Tuning value `which` (0, or 1 for the second gain of 0x8139) of a feature.
    std::uint16_t value(std::uint16_t feature_id, int which = 0) const;
    // The clutch settings bytes (flagA, valueA, valueB, flagB), its state and flagC.
    std::array<std::uint8_t, 6> clutch() const;
    // The 32-bit clutch values function 1 reads, by index.
    void set_clutch_value(std::uint8_t index, std::uint32_t value);
    void set_position(std::uint16_t position);
    std::uint16_t center() const;

private:
    const WheelTuningOptions options_;
    mutable std::mutex state_mutex_; // guards every member below
    std::map<std::uint16_t, std::array<std::uint16_t, 2>> values_;
    std::array<std::uint8_t, 6> clutch_{0, 0, 0, 0, 0, 0};
    std::map<std::uint8_t, std::uint32_t> clutch_values_;
    std::uint16_t position_ = kDefaultCenter;
    std::uint16_t center_ = kDefaultCenter;
};

// Adds the eight features to the device's feature table and answers them.
std::shared_ptr<SimWheelTuning> install_wheel_tuning(SimulatedVxpDevice& device,
                                                     WheelTuningOptions options = {});

} // namespace ffbtest
