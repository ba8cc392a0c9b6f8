/*
 * Reads and sets a brightness word and an on/off illumination state on a device feature. Each call
 * sends one function number through kit::request, decodes big-endian words from the reply and
 * returns false when the request fails. onFeatureReport turns event 0 into onBrightnessChanged and
 * event 1 into onIlluminationChanged. Only bit 0 carries the illumination state, in replies,
 * requests and events alike.
 */
#include "features/power_lighting/Feature8040BrightnessControl.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetInfo = 0;
constexpr int kGetBrightness = 1;
constexpr int kSetBrightness = 2;
constexpr int kGetIllumination = 3;
constexpr int kSetIllumination = 4;

// Event indexes that onFeatureReport tells apart.
constexpr unsigned kBrightnessChanged = 0;
constexpr unsigned kIlluminationChanged = 1;

} // namespace

Feature8040BrightnessControl::Feature8040BrightnessControl(int feature_id, int feature_index,
                                                           std::weak_ptr<IDevice> device,
                                                           int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8040BrightnessControl::GetInfo(BrightnessInfo& info) {
    // The reply must hold at least 8 bytes, which reaches past byte 6, the last one read below.
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = 8});
    if (!p) {
        return false;
    }
    // Example: byte 2 = 0x34 and byte 6 = 0x12 give word2 0x1234.
    info = BrightnessInfo{
        .word1 = payload::be16(*p, 0),
        // The device splits the second word: its high byte trails the record.
        .word2 = static_cast<std::uint16_t>((payload::u8(*p, 6) << 8) | payload::u8(*p, 2)),
        .value3 = payload::u8(*p, 3),
        .word4 = payload::be16(*p, 4),
    };
    return true;
}

bool Feature8040BrightnessControl::GetBrightness(std::uint16_t& brightness) {
    const auto p = kit::request(*this, {.function = kGetBrightness, .min_length = 2});
    if (!p) {
        return false;
    }
    brightness = payload::be16(*p, 0);
    return true;
}

bool Feature8040BrightnessControl::SetBrightness(std::uint16_t brightness) {
    std::vector<Byte> params(2);
    // Sent big-endian, so 300 goes out as 0x01 0x2C.
    payload::put_be16(params, 0, brightness);
    return kit::request(*this, {.function = kSetBrightness, .params = std::move(params)})
        .has_value();
}

bool Feature8040BrightnessControl::GetIllumination(bool& on) {
    const auto p = kit::request(*this, {.function = kGetIllumination, .min_length = 1});
    if (!p) {
        return false;
    }
    // Only bit 0 counts; the other bits of the byte are ignored.
    on = (payload::u8(*p, 0) & 0x01) != 0;
    return true;
}

bool Feature8040BrightnessControl::SetIllumination(bool on) {
    // true goes out as 0x01 and false as 0x00.
    return kit::request(*this, {.function = kSetIllumination,
                                .params = {static_cast<Byte>(on ? 0x01 : 0x00)}})
        .has_value();
}

void Feature8040BrightnessControl::onFeatureReport(unsigned event_index,
                                                   const std::vector<Byte>& payload) {
    // Both events are dropped under two bytes, including illumination, which reads only byte 0.
    if (payload.size() < 2) {
        return;
    }
    // Any other event index produces no report.
    if (event_index == kBrightnessChanged) {
        kit::publish(*this, &Report::onBrightnessChanged,
                     "Feature8040BrightnessControl::Report::onBrightnessChanged",
                     payload::be16(payload, 0));
    } else if (event_index == kIlluminationChanged) {
        kit::publish(*this, &Report::onIlluminationChanged,
                     "Feature8040BrightnessControl::Report::onIlluminationChanged",
                     (payload::u8(payload, 0) & 0x01) != 0);
    }
}

} // namespace portix
