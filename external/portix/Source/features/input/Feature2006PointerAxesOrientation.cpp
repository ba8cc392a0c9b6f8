/*
 * Gets and sets one 16-bit orientation word, sent and read big-endian. The set returns the word
 * the device replies with.
 */
#include "features/input/Feature2006PointerAxesOrientation.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGet = 0;
constexpr int kSet = 1;

} // namespace

Feature2006PointerAxesOrientation::Feature2006PointerAxesOrientation(int feature_id,
                                                                     int feature_index,
                                                                     std::weak_ptr<IDevice> device,
                                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature2006PointerAxesOrientation::GetOrientation(std::uint16_t* orientation) {
    const auto p = kit::request(*this, {.function = kGet, .min_length = 2});
    if (!p) {
        return false;
    }
    kit::output(orientation, payload::be16(*p, 0));
    return true;
}

bool Feature2006PointerAxesOrientation::SetOrientation(std::uint16_t orientation,
                                                       std::uint16_t* echo) {
    // Two zeroed bytes are filled in place, so 0x0102 becomes {0x01, 0x02}.
    std::vector<Byte> params(2);
    payload::put_be16(params, 0, orientation);
    const auto p = kit::request(*this, {.function = kSet, .params = params, .min_length = 2});
    if (!p) {
        return false;
    }
    // The echo is taken from the reply, not copied from the argument, so it shows what the device
    // answered.
    kit::output(echo, payload::be16(*p, 0));
    return true;
}

} // namespace portix
