// The profile side of the simulated wheel: axis mapping (0x8132), pedal status
// (0x8135) and named configuration profiles (0x8137). It answers from its own
// state by the features' wire formats; a changed mapping is reported with the
// mapping's notification.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

struct WheelProfilesOptions {
    std::uint8_t axes = 4;
    // Profiles are numbered from 1 to profile_count.
    std::uint8_t profile_count = 3;
    std::uint8_t max_name_length = 12;
    // (pedal, status) pairs; at most 7 fit one answer.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pedals = {{0, 1}, {1, 1}, {2, 0}};
};

class SimWheelProfiles {
public:
    static constexpr std::uint16_t kAxisMappingId = 0x8132;
    static constexpr std::uint16_t kPedalStatusId = 0x8135;
    static constexpr std::uint16_t kProfilesId = 0x8137;

    explicit SimWheelProfiles(WheelProfilesOptions options);

    FeatureReply axis_mapping(const FeatureRequest& request);
    FeatureReply pedal_status(const FeatureRequest& request);
    FeatureReply profiles(const FeatureRequest& request);

    std::uint8_t mapping(std::uint8_t axis) const;
    void set_pedals(std::vector<std::pair<std::uint8_t, std::uint8_t>> pedals);
    std::uint8_t active_profile() const;
    std::string profile_name(std::uint8_t profile) const;

private:
    const WheelProfilesOptions options_;
    mutable std::mutex state_mutex_; // guards every member below
    std::map<std::uint8_t, std::uint8_t> mappings_;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pedals_;
    std::uint8_t active_ = 1;
    std::map<std::uint8_t, std::string> names_;
};

// Adds 0x8132, 0x8135 and 0x8137 to the device's feature table and answers them.
std::shared_ptr<SimWheelProfiles> install_wheel_profiles(SimulatedVxpDevice& device,
                                                         WheelProfilesOptions options = {});

} // namespace ffbtest
