/*
 * Reads and writes gesture enable flags, packing eight flags per byte with flag0 in the most
 * significant bit. GetGestures fills four flag sets from one reply.
 */
#include "features/input/Feature6010Gestures.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

IIFeature6010Gestures::GestureFlags decode(Byte b) {
    // Bit i counts from the top, so 0x81 sets flag0 and flag7 and clears the rest.
    auto bit = [b](unsigned i) { return ((b >> (7 - i)) & 1u) != 0; };
    return {bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7)};
}

} // namespace

Feature6010Gestures::Feature6010Gestures(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature6010Gestures::GetGestures(GestureFlags& first, GestureFlags& second,
                                      GestureFlags& third, GestureFlags& fourth) {
    // Function 0 with a 0x00 parameter; a reply under four bytes fails and leaves the outputs
    // untouched.
    const auto p = kit::request(*this, {.function = 0, .params = {0x00}, .min_length = 4});
    if (!p) {
        return false;
    }
    first = decode((*p)[0]);
    second = decode((*p)[1]);
    third = decode((*p)[2]);
    fourth = decode((*p)[3]);
    return true;
}

bool Feature6010Gestures::SetGestures(GestureFlags f) {
    // The inverse of decode: flag0 becomes 0x80, flag7 0x01.
    const auto byte = static_cast<Byte>(
        (f.flag0 ? 0x80 : 0) | (f.flag1 ? 0x40 : 0) | (f.flag2 ? 0x20 : 0) | (f.flag3 ? 0x10 : 0) |
        (f.flag4 ? 0x08 : 0) | (f.flag5 ? 0x04 : 0) | (f.flag6 ? 0x02 : 0) | (f.flag7 ? 0x01 : 0));
    // Only one byte is sent, yet success still needs a four-byte reply.
    return kit::request(*this, {.function = 1, .params = {byte}, .min_length = 4}).has_value();
}

} // namespace portix
