/*
 * Unified battery feature for one device feature index; its answers depend on version(), and it
 * shares the level decoding between requests and reports.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1004UnifiedBattery.hpp"

namespace portix {

class Feature1004UnifiedBattery : public Feature,
                                  public FeatureCreator<Feature1004UnifiedBattery>,
                                  public IFeature1004UnifiedBattery {
public:
    Feature1004UnifiedBattery(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    bool GetCapabilities(std::uint8_t* capability0, std::uint8_t* capability1,
                         std::uint32_t* capability2) override;
    // Outputs beyond the reply length for the version are set to 0, and the level is set only when
    // the reply marks one.
    bool GetBatteryStatus(std::uint32_t* percentage, BatteryLevel* level, ChargingStatus* charging,
                          ExternalPowerStatus* externalPower, FastChargingStatus* fastCharging,
                          RemovableBatteryStatus* removable) override;
    bool CallFunction2() override;

    // Handles event 0 only and needs six bytes.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

    // The level of status byte 1: its lowest set bit of bits 0 to 3.
    static std::optional<BatteryLevel> DecodeLevel(std::uint8_t levels);
};

} // namespace portix
