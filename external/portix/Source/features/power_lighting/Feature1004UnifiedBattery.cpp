/*
 * Reads unified battery capabilities and status, whose reply length depends on the feature
 * version, and republishes status reports. The getters size their request by version() and set
 * later fields to zero when the version is too low to carry them. DecodeLevel turns the level
 * bitmask into one BatteryLevel for both the getter and the report path.
 */
#include "features/power_lighting/Feature1004UnifiedBattery.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCapabilities = 0;
constexpr int kGetStatus = 1;
constexpr int kFunction2 = 2;
constexpr unsigned kStatusEvent = 0;
constexpr std::size_t kEventLength = 6;

} // namespace

Feature1004UnifiedBattery::Feature1004UnifiedBattery(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

std::optional<IIFeature1004UnifiedBattery::BatteryLevel>
Feature1004UnifiedBattery::DecodeLevel(std::uint8_t levels) {
    // Scans from bit 0 upward, so the lowest set bit wins: 0x0C gives level 2, while 0x00 or 0xF0
    // gives no level.
    for (std::uint32_t bit = 0; bit < 4; ++bit) {
        if ((levels & (1u << bit)) != 0) {
            return static_cast<BatteryLevel>(bit);
        }
    }
    return std::nullopt;
}

bool Feature1004UnifiedBattery::GetCapabilities(std::uint8_t* capability0,
                                                std::uint8_t* capability1,
                                                std::uint32_t* capability2) {
    // Versions 3 and later add a third capability byte; for earlier versions capability2 is
    // reported as 0.
    const bool has_third = static_cast<unsigned>(version()) >= 3;
    const auto p =
        kit::request(*this, {.function = kGetCapabilities, .min_length = has_third ? 3u : 2u});
    if (!p) {
        return false;
    }
    kit::output(capability0, payload::u8(*p, 0));
    kit::output(capability1, payload::u8(*p, 1));
    kit::output(capability2, has_third ? payload::u8(*p, 2) : 0u);
    return true;
}

bool Feature1004UnifiedBattery::GetBatteryStatus(std::uint32_t* percentage, BatteryLevel* level,
                                                 ChargingStatus* charging,
                                                 ExternalPowerStatus* externalPower,
                                                 FastChargingStatus* fastCharging,
                                                 RemovableBatteryStatus* removable) {
    const auto v = static_cast<unsigned>(version());
    // Version 5 or later needs six bytes, version 4 needs five and older versions need four. For
    // version 4, fast charging comes from byte 4 and the removable output is 0.
    const std::size_t needed = v >= 5 ? 6 : v == 4 ? 5 : 4;
    const auto p = kit::request(*this, {.function = kGetStatus, .min_length = needed});
    if (!p) {
        return false;
    }
    kit::output(percentage, payload::u8(*p, 0));
    // When byte 1 has none of bits 0 to 3 set, the level output is left as the caller had it.
    if (const auto decoded = DecodeLevel(payload::u8(*p, 1))) {
        kit::output(level, *decoded);
    }
    kit::output(charging, payload::u8(*p, 2));
    kit::output(externalPower, payload::u8(*p, 3));
    kit::output(fastCharging, v >= 4 ? payload::u8(*p, 4) : 0u);
    kit::output(removable, v >= 5 ? payload::u8(*p, 5) : 0u);
    return true;
}

bool Feature1004UnifiedBattery::CallFunction2() {
    // No minimum length is asked for, so any answer counts as success.
    return kit::request(*this, {.function = kFunction2}).has_value();
}

void Feature1004UnifiedBattery::onFeatureReport(unsigned event_index,
                                                const std::vector<Byte>& payload) {
    // Six status bytes, whatever the version; a shorter report cannot carry them.
    if (event_index != kStatusEvent || payload.size() < kEventLength) {
        return;
    }
    // Unlike the getter, a report with no level bit publishes Full. The charging, external power,
    // fast charging and removable bytes are masked to 3, 3, 1 and 1 bits.
    kit::publish(*this, &BatteryStatus::onBatteryStatus,
                 "IFeature1004UnifiedBattery::BatteryStatus::onBatteryStatus",
                 static_cast<unsigned int>(payload[0]), DecodeLevel(payload[1]).value_or(Full),
                 static_cast<ChargingStatus>(payload[2] & 0x07),
                 static_cast<ExternalPowerStatus>(payload[3] & 0x07),
                 static_cast<FastChargingStatus>(payload[4] & 0x01),
                 static_cast<RemovableBatteryStatus>(payload[5] & 0x01));
}

} // namespace portix
