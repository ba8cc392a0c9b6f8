/*
 * Wraps the presenter-control feature's four functions as blocking calls. Each call builds a
 * parameter block and hands it to kit::request, and the two getters then decode a big-endian reply
 * into the caller's pointers. Every method returns false when the request yields no payload, and
 * outputs are written only once a reply is in hand.
 */
#include "features/input/Feature1A00PresenterControl.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers sent with each request; both getters pass a single zero byte as their
// parameter.
constexpr int kGetPresenterValue = 0;
constexpr int kSetPresenterValue = 1;
constexpr int kSetPresenterSettings = 2;
constexpr int kGetPresenterSettings = 3;

// Request size for SetPresenterSettings; GetPresenterSettings reads at most ten bytes of its
// reply, one fewer.
constexpr std::size_t kSettingsBytes = 11;
// The reply may leave out the last setting.
constexpr std::size_t kShortestSettings = 9;

} // namespace

Feature1A00PresenterControl::Feature1A00PresenterControl(int feature_id, int feature_index,
                                                         std::weak_ptr<IDevice> device,
                                                         int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1A00PresenterControl::GetPresenterValue(std::uint16_t* value) {
    const auto p =
        kit::request(*this, {.function = kGetPresenterValue, .params = {0x00}, .min_length = 2});
    if (!p) {
        return false;
    }
    // Big-endian: reply bytes 0x01 0x2C give 300.
    kit::output(value, payload::be16(*p, 0));
    return true;
}

bool Feature1A00PresenterControl::SetPresenterValue(std::uint16_t v, std::uint8_t w) {
    // Layout is v high byte, v low byte, then w, so v = 0x1234 and w = 5 go out as 12 34 05.
    std::vector<Byte> params(3);
    payload::put_be16(params, 0, v);
    payload::put_u8(params, 2, w);
    return kit::request(*this, {.function = kSetPresenterValue, .params = std::move(params)})
        .has_value();
}

bool Feature1A00PresenterControl::SetPresenterSettings(std::uint8_t a, std::uint8_t b,
                                                       std::uint16_t c, std::uint8_t d,
                                                       std::uint16_t e, std::uint8_t f,
                                                       std::uint8_t g, std::uint8_t h,
                                                       std::uint8_t i) {
    // Offsets are a 0, b 1, c 2 to 3, d 4, e 5 to 6, f 7, g 8, h 9 and i 10, with the 16-bit
    // values big-endian.
    std::vector<Byte> params(kSettingsBytes);
    payload::put_u8(params, 0, a);
    payload::put_u8(params, 1, b);
    payload::put_be16(params, 2, c);
    payload::put_u8(params, 4, d);
    payload::put_be16(params, 5, e);
    payload::put_u8(params, 7, f);
    payload::put_u8(params, 8, g);
    payload::put_u8(params, 9, h);
    payload::put_u8(params, 10, i);
    return kit::request(*this, {.function = kSetPresenterSettings, .params = std::move(params)})
        .has_value();
}

bool Feature1A00PresenterControl::GetPresenterSettings(std::uint8_t* a, std::uint16_t* b,
                                                       std::uint8_t* c, std::uint16_t* d,
                                                       std::uint8_t* e, std::uint8_t* f,
                                                       std::uint8_t* g, std::uint8_t* h) {
    // The reply has the same field widths as the settings request without its first byte: a byte,
    // a 16-bit word, a byte, a word, then four bytes at 6 to 9.
    const auto p = kit::request(
        *this,
        {.function = kGetPresenterSettings, .params = {0x00}, .min_length = kShortestSettings});
    if (!p) {
        return false;
    }
    kit::output(a, payload::u8(*p, 0));
    kit::output(b, payload::be16(*p, 1));
    kit::output(c, payload::u8(*p, 3));
    kit::output(d, payload::be16(*p, 4));
    kit::output(e, payload::u8(*p, 6));
    kit::output(f, payload::u8(*p, 7));
    kit::output(g, payload::u8(*p, 8));
    // A nine-byte reply leaves *h as the caller set it, yet the call still returns true.
    if (payload::has(*p, 9, 1)) {
        kit::output(h, payload::u8(*p, 9));
    }
    return true;
}

} // namespace portix
