/*
 * Reads and writes a pointer motion scaling value as one big-endian word. Function 0 returns it in
 * the reply's first two bytes, and function 1 sets it once the feature has been configured.
 */
#include "features/input/Feature2205PointerMotionScaling.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature2205PointerMotionScaling::Feature2205PointerMotionScaling(int feature_id, int feature_index,
                                                                 std::weak_ptr<IDevice> device,
                                                                 int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature2205PointerMotionScaling::GetScaling(unsigned int* value) {
    const auto p = kit::request(*this, {.function = 0, .min_length = 2});
    if (!p) {
        return false;
    }
    kit::output(value, payload::be16(*p, 0));
    return true;
}

bool Feature2205PointerMotionScaling::SetScaling(unsigned short value) {
    if (!ensure_configured()) {
        return false;
    }
    std::vector<Byte> params(2);
    // For 1000, the two bytes sent are 0x03 and 0xE8.
    payload::put_be16(params, 0, value);
    return kit::request(*this, {.function = 1, .params = params}).has_value();
}

} // namespace portix
