/*
 * Reads two Fn-inversion flags, sets a one-byte value once the feature is configured, and
 * republishes echoes of the set function as setting-change events.
 */
#include "features/input/Feature40A2FnInversion.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGet = 0;
constexpr int kSet = 1;

} // namespace

Feature40A2FnInversion::Feature40A2FnInversion(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature40A2FnInversion::GetFnInversion(bool& first, bool& second) {
    // The read sends a single 0x00 parameter and needs at least two payload bytes, one per flag;
    // any nonzero byte is true.
    const auto p = kit::request(*this, {.function = kGet, .params = {0x00}, .min_length = 2});
    if (!p) {
        return false;
    }
    first = (*p)[0] != 0;
    second = (*p)[1] != 0;
    return true;
}

bool Feature40A2FnInversion::SetFnInversion(unsigned char value) {
    if (!ensure_configured()) {
        return false;
    }
    return kit::request(*this, {.function = kSet, .params = {value}, .min_length = 2}).has_value();
}

void Feature40A2FnInversion::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                  const std::vector<Byte>& payload) {
    // Echoes of other functions, or empty ones, publish nothing; otherwise byte 0 becomes the
    // published bool.
    if (function != kSet || payload.empty()) {
        return;
    }
    kit::publish(*this, &SettingChange::onSettingChange,
                 "Feature40A2FnInversion::SettingChange::onSettingChange", software_id,
                 payload[0] != 0);
}

} // namespace portix
