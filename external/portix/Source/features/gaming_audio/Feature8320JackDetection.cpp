/*
 * Reads the two-byte jack state through function 0 and republishes change event 0 as
 * Report::onJackChange. The query and the event share the same two-byte layout, kStateBytes.
 */
#include "features/gaming_audio/Feature8320JackDetection.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetJackState = 0;
constexpr unsigned kJackChange = 0;
constexpr std::size_t kStateBytes = 2;

} // namespace

Feature8320JackDetection::Feature8320JackDetection(int feature_id, int feature_index,
                                                   std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Each byte widens to a short from 0 to 255. On failure both outputs are left unchanged.
bool Feature8320JackDetection::getJackState(short& first, short& second) {
    const auto p = kit::request(*this, {.function = kGetJackState, .min_length = kStateBytes});
    if (!p) {
        return false;
    }
    first = static_cast<short>(payload::u8(*p, 0));
    second = static_cast<short>(payload::u8(*p, 1));
    return true;
}

void Feature8320JackDetection::onFeatureReport(unsigned event_index,
                                               const std::vector<Byte>& payload) {
    // Other event indexes and payloads under two bytes are dropped with no error set.
    if (event_index != kJackChange || payload.size() < kStateBytes) {
        return;
    }
    kit::publish(*this, &Report::onJackChange, "Feature8320JackDetection::Report::onJackChange",
                 static_cast<short>(payload::u8(payload, 0)),
                 static_cast<short>(payload::u8(payload, 1)));
}

} // namespace portix
