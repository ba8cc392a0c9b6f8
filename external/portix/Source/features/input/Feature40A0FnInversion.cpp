/*
 * Reads and sets an Fn-inversion switch with function 0 and function 1 requests.
 */
#include "features/input/Feature40A0FnInversion.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature40A0FnInversion::Feature40A0FnInversion(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature40A0FnInversion::GetFnInversion(bool& inverted) {
    const auto p = kit::request(*this, {.function = 0, .min_length = 1});
    if (!p) {
        return false;
    }
    // Only the low four bits are compared, so 0x11 reads as inverted while 0x02 does not.
    inverted = ((*p)[0] & 0x0F) == 1;
    return true;
}

bool Feature40A0FnInversion::SetFnInversion(bool inverted) {
    // The switch goes out as a single byte, 1 or 0, and one reply byte is required.
    return kit::request(
               *this,
               {.function = 1, .params = {static_cast<Byte>(inverted ? 1 : 0)}, .min_length = 1})
        .has_value();
}

} // namespace portix
