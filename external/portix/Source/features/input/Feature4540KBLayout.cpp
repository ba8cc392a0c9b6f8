/*
 * Reads one layout byte with a function 0 request marked kit::kCacheable.
 */
#include "features/input/Feature4540KBLayout.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature4540KBLayout::Feature4540KBLayout(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature4540KBLayout::GetLayout(unsigned int& layout) {
    const auto p =
        kit::request(*this, {.function = 0, .cache_mode = kit::kCacheable, .min_length = 1});
    if (!p) {
        return false;
    }
    // Only byte 0 is used; layout is left untouched if the request fails.
    layout = (*p)[0];
    return true;
}

} // namespace portix
