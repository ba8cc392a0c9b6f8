/*
 * Implements Feature8020Mkeys. GetCount reads a cacheable one-byte count, and SetIndicator turns a
 * selection from 0 to 3 into a one-hot bit mask before sending it. onFeatureReport forwards the
 * first byte of each non-empty event 0 report to Report::onButtonReport.
 */
#include "features/gaming_audio/Feature8020Mkeys.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCount = 0;
constexpr int kSetIndicator = 1;

} // namespace

Feature8020Mkeys::Feature8020Mkeys(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                   int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8020Mkeys::GetCount(int& count) {
    const auto p = kit::request(
        *this, {.function = kGetCount, .cache_mode = kit::kCacheable, .min_length = 1});
    if (!p) {
        return false;
    }
    count = payload::u8(*p, 0);
    return true;
}

bool Feature8020Mkeys::SetIndicator(int selection) {
    // Out-of-range selections fail before any request is sent, and this branch sets no last error.
    if (selection < 0 || selection > 3) {
        return false;
    }
    // Selection 0 clears every bit; otherwise bit selection-1 is set, so 1 gives 0x01, 2 gives
    // 0x02 and 3 gives 0x04.
    const auto bits = static_cast<Byte>(selection == 0 ? 0 : 1 << (selection - 1));
    return kit::request(*this, {.function = kSetIndicator, .params = {bits}}).has_value();
}

void Feature8020Mkeys::onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) {
    if (event_index != 0 || payload.empty()) {
        return;
    }
    kit::publish(*this, &Report::onButtonReport, "IFeature8020Mkeys::Report::onButtonReport",
                 payload[0]);
}

} // namespace portix
