#pragma once

// The fixed-point scales of force effect fields: a float is multiplied in
// single precision, truncated toward zero and clamped to the field's range.
// The clamp happens before the conversion, so huge values and infinities land
// on the range's ends instead of converting out of range; NaN counts as 0.

#include <cmath>
#include <cstdint>

namespace portix::force_scale {

inline long scaled(float value, float factor, long low, long high) {
    const float product = value * factor;
    if (std::isnan(product)) {
        return 0;
    }
    if (product <= static_cast<float>(low)) {
        return low;
    }
    if (product >= static_cast<float>(high)) {
        return high;
    }
    return static_cast<long>(std::trunc(product));
}

// -1..1 as a signed 16-bit field.
inline std::uint16_t signed16(float value) {
    return static_cast<std::uint16_t>(
        static_cast<std::int16_t>(scaled(value, 32767.0F, -32768, 32767)));
}

// 0..1 as an unsigned 16-bit field, scaled like the signed fields: 1.0 is
// 32767, the top of the field is reached only above 2.0.
inline std::uint16_t unsigned16(float value) {
    return static_cast<std::uint16_t>(scaled(value, 32767.0F, 0, 65535));
}

// 0..1 as one byte.
inline std::uint8_t byte(float value) {
    return static_cast<std::uint8_t>(scaled(value, 255.0F, 0, 255));
}

// 0..1 as a 16-bit gain: 1.0 is 65535.
inline std::uint16_t gain(float value) {
    return static_cast<std::uint16_t>(scaled(value, 65535.0F, 0, 65535));
}

} // namespace portix::force_scale
