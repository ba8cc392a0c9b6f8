/*
 * Reads battery status and capabilities from the device and republishes unsolicited status reports
 * to subscribers. Both getters send one request through kit::request and copy fixed byte positions
 * of the reply into the caller's outputs. They return false when no reply comes back. Reports go
 * out through kit::publish.
 */
#include "features/power_lighting/Feature1000BatteryUnifiedLeveStatus.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetStatus = 0;
constexpr int kGetCapabilities = 1;
// Status replies and status reports both carry three bytes, one per status value.
constexpr std::size_t kStatusLength = 3;

} // namespace

Feature1000BatteryUnifiedLeveStatus::Feature1000BatteryUnifiedLeveStatus(
    int feature_id, int feature_index, std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1000BatteryUnifiedLeveStatus::GetBatteryLevelStatus(short* status0, short* status1,
                                                                short* status2) {
    // Asks for function 0 with at least three bytes; each byte goes out unchanged as a short, 0 to
    // 255.
    const auto p = kit::request(*this, {.function = kGetStatus, .min_length = kStatusLength});
    if (!p) {
        return false;
    }
    kit::output(status0, payload::u8(*p, 0));
    kit::output(status1, payload::u8(*p, 1));
    kit::output(status2, payload::u8(*p, 2));
    return true;
}

bool Feature1000BatteryUnifiedLeveStatus::GetCapabilities(short* capability0, short* capability1,
                                                          std::uint32_t* capability2,
                                                          std::uint32_t* capability3) {
    // Marked cacheable for kit::request; the reply must be at least five bytes long.
    const auto p = kit::request(
        *this, {.function = kGetCapabilities, .cache_mode = kit::kCacheable, .min_length = 5});
    if (!p) {
        return false;
    }
    kit::output(capability0, payload::u8(*p, 0));
    kit::output(capability1, payload::u8(*p, 1));
    // Bytes 2 and 3 form one 16-bit value, while byte 4 stands alone.
    kit::output(capability2, payload::be16(*p, 2));
    kit::output(capability3, payload::u8(*p, 4));
    return true;
}

void Feature1000BatteryUnifiedLeveStatus::onFeatureReport(unsigned /*event_index*/,
                                                          const std::vector<Byte>& payload) {
    // The event index is ignored. Any report shorter than three bytes records
    // CommandResponseTooShort as the last error and publishes nothing.
    if (payload.size() < kStatusLength) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    kit::publish(*this, &Report::onBatteryLevelStatus,
                 "Feature1000BatteryUnifiedLeveStatus::Report::onBatteryLevelStatus",
                 static_cast<short>(payload[0]), static_cast<short>(payload[1]),
                 static_cast<short>(payload[2]));
}

} // namespace portix
