/*
 * Implements Feature8111LatencyMonitoring. GetMonitoringState reads up to three state bytes.
 * SetMonitoring checks an enable flag, a setting byte and up to six ascending limits, then packs
 * them into eight parameter bytes. Event 0 reports of sixteen bytes are decoded into the eight
 * big-endian 16-bit fields of LatencyEventInfo.
 */
#include "features/gaming_audio/Feature8111LatencyMonitoring.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetState = 0;
constexpr int kSetMonitoring = 1;

// Limits start at parameter byte 2, after the enable flag and the setting, and take one byte each.
constexpr std::size_t kLimits = 6;
constexpr std::size_t kLimitsAt = 2;
constexpr std::size_t kEventPayload = 16;

// Empty and one-element lists count as ascending; equal neighbours fail, so {1,2,2} is rejected.
bool strictly_ascending(const std::vector<std::uint32_t>& limits) {
    for (std::size_t i = 1; i < limits.size(); ++i) {
        if (limits[i - 1] >= limits[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

Feature8111LatencyMonitoring::Feature8111LatencyMonitoring(int feature_id, int feature_index,
                                                           std::weak_ptr<IDevice> device,
                                                           int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8111LatencyMonitoring::GetMonitoringState(std::array<Byte, 3>& state) {
    const auto p = kit::request(*this, {.function = kGetState, .min_length = 2});
    if (!p) {
        return false;
    }
    // Only two bytes are required: a third missing one reads as 0.
    state = {payload::u8(*p, 0), payload::u8(*p, 1), payload::u8(*p, 2)};
    return true;
}

bool Feature8111LatencyMonitoring::SetMonitoring(bool enable, Byte setting,
                                                 const std::vector<uint32_t>& limits) {
    // The request has room for six limits, also while disabling.
    if ((enable && limits.size() != kLimits) || limits.size() > kLimits ||
        !strictly_ascending(limits)) {
        // Reached when enabling without exactly six limits, when more than six are given, or when
        // the limits are not strictly ascending.
        return false;
    }
    // Unused limit bytes stay 0, so disabling with {10,20} sends 0, setting, 10, 20, 0, 0, 0, 0.
    std::vector<Byte> params(kLimitsAt + kLimits, 0);
    params[0] = enable ? 1 : 0;
    params[1] = setting;
    for (std::size_t i = 0; i < limits.size(); ++i) {
        // Only the low byte of each limit is sent, so 300 goes out as 44.
        params[kLimitsAt + i] = static_cast<Byte>(limits[i]);
    }
    return kit::request(*this, {.function = kSetMonitoring, .params = params}).has_value();
}

void Feature8111LatencyMonitoring::onFeatureReport(unsigned event_index,
                                                   const std::vector<Byte>& payload) {
    if (event_index != 0 || payload.size() < kEventPayload) {
        return;
    }
    // Sixteen bytes give eight consecutive big-endian words at offsets 0, 2, …, 14, in the order
    // of LatencyEventInfo's fields.
    const LatencyEventInfo info{payload::be16(payload, 0),  payload::be16(payload, 2),
                                payload::be16(payload, 4),  payload::be16(payload, 6),
                                payload::be16(payload, 8),  payload::be16(payload, 10),
                                payload::be16(payload, 12), payload::be16(payload, 14)};
    kit::publish(*this, &Report::onLatencyEvent,
                 "Feature8111LatencyMonitoring::Report::onLatencyEvent", info);
}

} // namespace portix
