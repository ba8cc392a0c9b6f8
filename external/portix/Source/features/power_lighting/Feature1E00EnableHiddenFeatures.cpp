/*
 * Reads and writes a single enable switch, with function 0 to get it and function 1 to set it.
 */
#include "features/power_lighting/Feature1E00EnableHiddenFeatures.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature1E00EnableHiddenFeatures::Feature1E00EnableHiddenFeatures(int feature_id, int feature_index,
                                                                 std::weak_ptr<IDevice> device,
                                                                 int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1E00EnableHiddenFeatures::GetEnabled(bool& enabled) {
    const auto p = kit::request(*this, {.function = 0, .min_length = 1});
    if (!p) {
        return false;
    }
    // Only a reply byte of exactly 1 reads as enabled; when the request fails, enabled is left
    // untouched.
    enabled = payload::u8(*p, 0) == 1;
    return true;
}

bool Feature1E00EnableHiddenFeatures::SetEnabled(bool enable) {
    // The set request also requires a reply of at least one byte, whose content is not read.
    return kit::request(*this, {.function = 1, .params = {Byte(enable ? 1 : 0)}, .min_length = 1})
        .has_value();
}

} // namespace portix
