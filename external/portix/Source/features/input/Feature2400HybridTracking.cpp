/*
 * Reads and writes a hybrid-tracking switch and a reporting mode, and turns feature reports of at
 * least 16 bytes into events. The getters decode a single payload byte, with GetReportingMode
 * rejecting values other than 0x00, 0x01 and 0xFF. Reports with index 1 are decoded into a
 * SpeedInfo and published as a state change, those with index 15 are passed on raw, and any other
 * index is dropped.
 */
#include "features/input/Feature2400HybridTracking.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetHybridTracking = 0;
constexpr int kSetHybridTracking = 1;
constexpr int kGetReportingMode = 2;
constexpr int kSetReportingMode = 3;

constexpr unsigned kStateEvent = 1;
constexpr unsigned kRawDataEvent = 15;
constexpr std::size_t kEventLength = 16;

// Reinterprets a 16-bit field as two's complement, so a be16 value of 0xFFFE gives -2 rather than
// 65534.
std::int32_t signed16(const std::vector<Byte>& p, std::size_t offset) {
    return static_cast<std::int16_t>(payload::be16(p, offset));
}

// Values are given in SpeedInfo's member order: byte 0, four signed 16-bit fields at 1, 3, 5 and
// 7, then unsigned 16-bit fields at 9, 11 and 14; byte 13 is not read.
HybridReporting::SpeedInfo decode_state(const std::vector<Byte>& p) {
    return {payload::u8(p, 0), signed16(p, 1),      signed16(p, 3),       signed16(p, 5),
            signed16(p, 7),    payload::be16(p, 9), payload::be16(p, 11), payload::be16(p, 14)};
}

} // namespace

Feature2400HybridTracking::Feature2400HybridTracking(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature2400HybridTracking::GetHybridTracking(bool& enabled) {
    const auto p = kit::request(*this, {.function = kGetHybridTracking, .min_length = 1});
    if (!p) {
        return false;
    }
    // Only exactly 1 counts as enabled; 2 or 0xFF read as false.
    enabled = payload::u8(*p, 0) == 1;
    return true;
}

bool Feature2400HybridTracking::SetHybridTracking(unsigned char value) {
    return kit::request(*this, {.function = kSetHybridTracking, .params = {value}}).has_value();
}

bool Feature2400HybridTracking::GetReportingMode(unsigned int& mode) {
    const auto p = kit::request(*this, {.function = kGetReportingMode, .min_length = 1});
    if (!p) {
        return false;
    }
    const auto m = payload::u8(*p, 0);
    if (m != 0x00 && m != 0x01 && m != 0xFF) {
        return false;
    }
    mode = m;
    return true;
}

bool Feature2400HybridTracking::SetReportingMode(unsigned char mode) {
    return kit::request(*this, {.function = kSetReportingMode, .params = {mode}}).has_value();
}

void Feature2400HybridTracking::onFeatureReport(unsigned event_index,
                                                const std::vector<Byte>& payload) {
    // Short reports are dropped silently, without setting a last-error code.
    if (payload.size() < kEventLength) {
        return;
    }
    if (event_index == kStateEvent) {
        kit::publish(*this, &Report::onHybridStateChange,
                     "Feature2400HybridTracking::Report::onHybridStateChange",
                     decode_state(payload));
    } else if (event_index == kRawDataEvent) {
        kit::publish(*this, &Report::onHybridRawData,
                     "Feature2400HybridTracking::Report::onHybridRawData", payload);
    }
}

} // namespace portix
