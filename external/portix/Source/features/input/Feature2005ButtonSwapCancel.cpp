/*
 * Reads and writes one on/off device setting, and forwards the device's unsolicited set replies to
 * SettingChange listeners.
 */
#include "features/input/Feature2005ButtonSwapCancel.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGet = 0;
constexpr int kSet = 1;

} // namespace

Feature2005ButtonSwapCancel::Feature2005ButtonSwapCancel(int feature_id, int feature_index,
                                                         std::weak_ptr<IDevice> device,
                                                         int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature2005ButtonSwapCancel::GetButtonSwapCancel(bool* setting) {
    const auto p = kit::request(*this, {.function = kGet, .min_length = 1});
    if (!p) {
        return false;
    }
    // Any nonzero first byte counts as on.
    kit::output(setting, payload::u8(*p, 0) != 0);
    return true;
}

bool Feature2005ButtonSwapCancel::SetButtonSwapCancel(bool setting) {
    // Writing is refused until ensure_configured() succeeds, while reading has no such step.
    if (!ensure_configured()) {
        return false;
    }
    return kit::request(
               *this,
               {.function = kSet, .params = {static_cast<Byte>(setting ? 1 : 0)}, .min_length = 1})
        .has_value();
}

void Feature2005ButtonSwapCancel::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                       const std::vector<Byte>& payload) {
    // Only set replies carrying at least one byte are published, so payload::u8 at offset 0 always
    // has data. Other functions and empty payloads are dropped.
    if (function != kSet || payload.empty()) {
        return;
    }
    kit::publish(*this, &SettingChange::onSettingChange,
                 "Feature1B04SpecialKeys::SettingChange::onSettingChange", software_id,
                 payload::u8(payload, 0) != 0);
}

} // namespace portix
