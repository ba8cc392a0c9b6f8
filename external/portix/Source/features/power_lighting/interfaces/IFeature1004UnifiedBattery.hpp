#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// Unified battery (0x1004): capabilities and a battery status whose length
// grows with the feature version, read or reported.
class IIFeature1004UnifiedBattery {
public:
    // One bit per level in the status; the lowest set bit wins.
    enum BatteryLevel : std::uint32_t { Critical = 0, Low = 1, Good = 2, Full = 3 };
    // 3-bit codes in events; the getter delivers the whole byte.
    enum ChargingStatus : std::uint32_t {};
    enum ExternalPowerStatus : std::uint32_t {};
    // 0 or 1 in events; the getter delivers the whole byte.
    enum FastChargingStatus : std::uint32_t {};
    enum RemovableBatteryStatus : std::uint32_t {};

    class BatteryStatus {
    public:
        virtual void onBatteryStatus(unsigned int /*percentage*/, BatteryLevel /*level*/,
                                     ChargingStatus /*charging*/,
                                     ExternalPowerStatus /*externalPower*/,
                                     FastChargingStatus /*fastCharging*/,
                                     RemovableBatteryStatus /*removable*/) {}
        virtual ~BatteryStatus() = default;
    };

    virtual ~IIFeature1004UnifiedBattery() = default;
};

class IFeature1004UnifiedBattery : public IIFeature1004UnifiedBattery,
                                   public Producer<IIFeature1004UnifiedBattery::BatteryStatus> {
public:
    ~IFeature1004UnifiedBattery() override = default;
    // The third value from feature version 3 on, else 0.
    virtual bool GetCapabilities(std::uint8_t* capability0, std::uint8_t* capability1,
                                 std::uint32_t* capability2) = 0;
    // Fast charging from version 4 on, removable battery from version 5 on,
    // else 0. `level` stays as it was when no level bit is set.
    virtual bool GetBatteryStatus(std::uint32_t* percentage, BatteryLevel* level,
                                  ChargingStatus* charging, ExternalPowerStatus* externalPower,
                                  FastChargingStatus* fastCharging,
                                  RemovableBatteryStatus* removable) = 0;
    virtual bool CallFunction2() = 0;
};

} // namespace portix
