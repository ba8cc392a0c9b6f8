/*
 * Reads and writes a five-key disable mask packed into one byte. read_mask serves both the
 * cacheable capability read and the disabled-key read, and key() decodes the same bit layout that
 * SetDisabledKeys encodes and that set-function echoes are published with, so k1 is always bit 4
 * and k5 bit 0.
 */
#include "features/input/Feature4521DisableKeys.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCapabilities = 0;
constexpr int kGetDisabled = 1;
constexpr int kSetDisabled = 2;

// flag 0 tests 0x10 and flag 4 tests 0x01; a mask of 0x12 gives true for k1 and k4 only, and bits
// 5 to 7 are never read.
bool key(Byte mask, unsigned flag) {
    return (mask & (0x10u >> flag)) != 0;
}

} // namespace

Feature4521DisableKeys::Feature4521DisableKeys(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature4521DisableKeys::read_mask(int function, int cache_mode, bool& k1, bool& k2, bool& k3,
                                       bool& k4, bool& k5) {
    // Sends a 0x00 parameter and needs two reply bytes, though only byte 0 is decoded.
    const auto p = kit::request(
        *this, {.function = function, .params = {0x00}, .cache_mode = cache_mode, .min_length = 2});
    if (!p) {
        return false;
    }
    const Byte mask = (*p)[0];
    k1 = key(mask, 0);
    k2 = key(mask, 1);
    k3 = key(mask, 2);
    k4 = key(mask, 3);
    k5 = key(mask, 4);
    return true;
}

bool Feature4521DisableKeys::GetCapabilities(bool& k1, bool& k2, bool& k3, bool& k4, bool& k5) {
    return read_mask(kGetCapabilities, kit::kCacheable, k1, k2, k3, k4, k5);
}

bool Feature4521DisableKeys::GetDisabledKeys(bool& k1, bool& k2, bool& k3, bool& k4, bool& k5) {
    // Passes cache mode 0 where GetCapabilities passes kit::kCacheable.
    return read_mask(kGetDisabled, 0, k1, k2, k3, k4, k5);
}

bool Feature4521DisableKeys::SetDisabledKeys(const bool& k1, const bool& k2, const bool& k3,
                                             const bool& k4, const bool& k5) {
    if (!ensure_configured()) {
        return false;
    }
    // Example: k1 and k5 set, the rest clear, gives 0x11.
    const auto mask = static_cast<Byte>((k1 ? 0x10 : 0) | (k2 ? 0x08 : 0) | (k3 ? 0x04 : 0) |
                                        (k4 ? 0x02 : 0) | (k5 ? 0x01 : 0));
    return kit::request(*this, {.function = kSetDisabled, .params = {mask}, .min_length = 2})
        .has_value();
}

void Feature4521DisableKeys::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                  const std::vector<Byte>& payload) {
    if (function != kSetDisabled || payload.empty()) {
        return;
    }
    const Byte mask = payload[0];
    kit::publish(*this, &SettingChange::onSettingChange,
                 "Feature4521DisableKeys::SettingChange::onSettingChange", software_id,
                 key(mask, 0), key(mask, 1), key(mask, 2), key(mask, 3), key(mask, 4));
}

} // namespace portix
