/*
 * Switches angle snapping through two one-byte calls: function 0 reads the state, and function 1
 * writes the byte given.
 */
#include "features/input/Feature2230AngleSnapping.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature2230AngleSnapping::Feature2230AngleSnapping(int feature_id, int feature_index,
                                                   std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature2230AngleSnapping::GetEnabled(bool& enabled) {
    const auto p = kit::request(*this, {.function = 0, .min_length = 1});
    if (!p) {
        return false;
    }
    // Only a byte of exactly 1 counts as enabled; 0 and 2 both read as false.
    enabled = payload::u8(*p, 0) == 1;
    return true;
}

bool Feature2230AngleSnapping::SetEnabled(unsigned char value) {
    // The byte is sent without any check.
    return kit::request(*this, {.function = 1, .params = {value}}).has_value();
}

} // namespace portix
