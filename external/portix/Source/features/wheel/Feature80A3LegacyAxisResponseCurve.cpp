/*
 * Talks to a wheel's legacy axis response curve feature by function number. Function 0 gives the
 * axis count, 1 an axis's description, 2 and 3 read and write its curve settings, and 4 gives the
 * curve's output for one input. Each reader asks for a minimum answer length and decodes fixed
 * offsets.
 */
#include "features/wheel/Feature80A3LegacyAxisResponseCurve.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature80A3LegacyAxisResponseCurve::Feature80A3LegacyAxisResponseCurve(
    int feature_id, int feature_index, std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature80A3LegacyAxisResponseCurve::GetAxisCount(int* count) {
    const auto p = kit::request(*this, {.function = 0, .min_length = 1});
    if (!p) {
        return false;
    }
    kit::output(count, payload::u8(*p, 0));
    return true;
}

bool Feature80A3LegacyAxisResponseCurve::GetAxisInfo(std::uint8_t axis, int* first, int* second,
                                                     int* third, std::uint8_t* fourth) {
    // Six bytes: more than a short report carries.
    const auto p = kit::request(*this, {.function = 1, .params = {axis}, .min_length = 6});
    if (!p) {
        return false;
    }
    kit::output(first, payload::be16(*p, 0));
    kit::output(second, payload::be16(*p, 2));
    kit::output(third, payload::u8(*p, 4));
    kit::output(fourth, payload::u8(*p, 5));
    return true;
}

bool Feature80A3LegacyAxisResponseCurve::GetCurve(std::uint8_t axis,
                                                  LegacyCurveSettings* settings) {
    const auto p = kit::request(*this, {.function = 2, .params = {axis}, .min_length = 4});
    if (!p) {
        return false;
    }
    // A null settings pointer still sends the request and still reports success.
    if (settings != nullptr) {
        settings->value1 = payload::u8(*p, 0);
        settings->value2 = payload::u8(*p, 1);
        settings->value3 = payload::u8(*p, 2);
        // Only bit 0 of byte 3 counts, and any other bits in that byte are ignored.
        settings->flag = (payload::u8(*p, 3) & 0x01) != 0;
    }
    return true;
}

bool Feature80A3LegacyAxisResponseCurve::SetCurve(std::uint8_t axis,
                                                  const LegacyCurveSettings& settings) {
    // Each value is cast to a byte, so only its low eight bits go out, and the flag is sent as
    // exactly 0 or 1.
    const std::vector<Byte> params{
        axis, static_cast<Byte>(settings.value1), static_cast<Byte>(settings.value2),
        static_cast<Byte>(settings.value3), static_cast<Byte>(settings.flag ? 1 : 0)};
    return kit::request(*this, {.function = 3, .params = params}).has_value();
}

bool Feature80A3LegacyAxisResponseCurve::GetResponse(std::uint8_t axis, std::uint16_t input,
                                                     int* output) {
    // Bytes 1 and 2 are placeholders that put_be16 then overwrites with the 16-bit input.
    std::vector<Byte> params{axis, 0, 0};
    payload::put_be16(params, 1, input);
    const auto p = kit::request(*this, {.function = 4, .params = params, .min_length = 2});
    if (!p) {
        return false;
    }
    kit::output(output, payload::be16(*p, 0));
    return true;
}

} // namespace portix
