/*
 * Implements Feature8010Gkey on top of kit::request. Each getter sends one function number, relies
 * on min_length for the shortest reply it accepts, and decodes the reply with payload helpers.
 * SetMode sends one parameter byte and reports only whether the request succeeded. onFeatureReport
 * lets through only event 0 reports of at least four bytes and passes the whole payload to
 * Report::onButtonReport.
 */
#include "features/gaming_audio/Feature8010Gkey.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers placed in each request; the two getters mark their requests cacheable, SetMode
// does not.
constexpr int kGetCount = 0;
constexpr int kGetWord = 1;
constexpr int kSetMode = 2;

// Event 0 reports shorter than this are dropped rather than published.
constexpr std::size_t kMinEventPayload = 4;

} // namespace

Feature8010Gkey::Feature8010Gkey(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                 int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8010Gkey::GetCount(int& count) {
    const auto p = kit::request(
        *this, {.function = kGetCount, .cache_mode = kit::kCacheable, .min_length = 1});
    if (!p) {
        return false;
    }
    // Only byte 0 is read, so the count lies in 0 to 255.
    count = payload::u8(*p, 0);
    return true;
}

bool Feature8010Gkey::GetWord(int& word) {
    const auto p =
        kit::request(*this, {.function = kGetWord, .cache_mode = kit::kCacheable, .min_length = 1});
    if (!p) {
        return false;
    }
    // A one-byte reply has no low byte: it reads as 0.
    word = payload::be16(*p, 0);
    return true;
}

bool Feature8010Gkey::SetMode(Byte mode) {
    return kit::request(*this, {.function = kSetMode, .params = {mode}}).has_value();
}

void Feature8010Gkey::onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) {
    if (event_index != 0 || payload.size() < kMinEventPayload) {
        return;
    }
    kit::publish(*this, &Report::onButtonReport, "IFeature8010Gkey::Report::onButtonReport",
                 payload);
}

} // namespace portix
