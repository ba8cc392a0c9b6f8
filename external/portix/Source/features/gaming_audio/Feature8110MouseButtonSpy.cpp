/*
 * Implements Feature8110MouseButtonSpy over kit::request. It provides a button count, start and
 * stop requests that each require a one-byte reply, and a sixteen-entry remapping table that is
 * read and written whole. Event 0 reports of at least eight bytes publish their first two bytes as
 * one big-endian 16-bit value.
 */
#include "features/gaming_audio/Feature8110MouseButtonSpy.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCount = 0;
constexpr int kStart = 1;
constexpr int kStop = 2;
constexpr int kGetRemapping = 3;
constexpr int kSetRemapping = 4;

// The remapping table has sixteen entries, one per slot, in both directions.
constexpr std::size_t kButtons = 16;
constexpr std::size_t kMinEventPayload = 8;

} // namespace

Feature8110MouseButtonSpy::Feature8110MouseButtonSpy(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8110MouseButtonSpy::GetButtonCount(int* count) {
    if (count == nullptr) {
        return false;
    }
    const auto p = kit::request(*this, {.function = kGetCount, .min_length = 1});
    if (!p) {
        return false;
    }
    *count = payload::u8(*p, 0);
    return true;
}

bool Feature8110MouseButtonSpy::StartSpy() {
    return kit::request(*this, {.function = kStart, .min_length = 1}).has_value();
}

bool Feature8110MouseButtonSpy::StopSpy() {
    return kit::request(*this, {.function = kStop, .min_length = 1}).has_value();
}

bool Feature8110MouseButtonSpy::GetRemapping(std::vector<Byte>& map) {
    const auto p = kit::request(*this, {.function = kGetRemapping, .min_length = kButtons});
    if (!p) {
        return false;
    }
    // Reply bytes beyond the sixteenth are dropped.
    map = payload::slice(*p, 0, kButtons);
    return true;
}

bool Feature8110MouseButtonSpy::SetRemapping(const std::vector<Byte>& map) {
    std::vector<Byte> params(kButtons);
    for (std::size_t i = 0; i < kButtons; ++i) {
        // Missing entries default to their own 1-based slot number, so the map {5,6,7} is sent as
        // 5,6,7,4,5,…,16; entries past sixteen are ignored.
        params[i] = i < map.size() ? map[i] : static_cast<Byte>(i + 1);
    }
    return kit::request(*this,
                        {.function = kSetRemapping, .params = params, .min_length = kButtons})
        .has_value();
}

void Feature8110MouseButtonSpy::onFeatureReport(unsigned event_index,
                                                const std::vector<Byte>& payload) {
    if (event_index != 0 || payload.size() < kMinEventPayload) {
        return;
    }
    // Bytes 2 to 7 must be present but are not published.
    kit::publish(*this, &Report::onButtonReport,
                 "Feature8110MouseButtonSpy::Report::onButtonReport",
                 static_cast<unsigned short>(payload::be16(payload, 0)));
}

} // namespace portix
