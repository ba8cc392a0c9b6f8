#pragma once

// The request shapes the wheel's settings features share: a byte or a 16-bit
// big-endian value read from the start of the answer, and a 16-bit value
// written as two big-endian parameter bytes.

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/framework/IIFeature.hpp"

namespace portix::wheel_value {

inline std::vector<Byte> be16_params(std::uint16_t value) {
    std::vector<Byte> params(2);
    payload::put_be16(params, 0, value);
    return params;
}

// Sends `function` without parameters; stores answer byte 0 where asked.
inline bool get_u8(IIFeature& feature, int function, std::uint8_t* value, int cache_mode = 0) {
    const auto p =
        kit::request(feature, {.function = function, .cache_mode = cache_mode, .min_length = 1});
    if (!p) {
        return false;
    }
    kit::output(value, payload::u8(*p, 0));
    return true;
}

// Sends `function` without parameters; stores answer bytes 0-1 where asked.
inline bool get_be16(IIFeature& feature, int function, std::uint16_t* value) {
    const auto p = kit::request(feature, {.function = function, .min_length = 2});
    if (!p) {
        return false;
    }
    kit::output(value, payload::be16(*p, 0));
    return true;
}

inline bool set_be16(IIFeature& feature, int function, std::uint16_t value) {
    return kit::request(feature, {.function = function, .params = be16_params(value)}).has_value();
}

} // namespace portix::wheel_value
