#pragma once

// The request shapes the headset microphone features (0x8350, 0x8360, 0x8370)
// share: the info byte of function 0, and replies whose leading bytes are
// handed back one to an output each.

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "core/Bytes.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/framework/IIFeature.hpp"

namespace portix::microphone {

constexpr int kGetInfo = 0;

// A parameter byte from an int argument: its low byte.
inline Byte low(int value) {
    return static_cast<Byte>(value & 0xFF);
}

// Sends `function` with `params`; answer byte i goes to outputs[i], in order.
// A reply without a byte for each fails with CommandResponseTooShort.
inline bool read_bytes(IIFeature& feature, int function, std::vector<Byte> params,
                       std::initializer_list<unsigned int*> outputs) {
    const auto p = kit::request(
        feature, {.function = function, .params = std::move(params), .min_length = outputs.size()});
    if (!p) {
        return false;
    }
    std::size_t at = 0;
    for (unsigned int* out : outputs) {
        *out = payload::u8(*p, at++);
    }
    return true;
}

inline bool get_info(IIFeature& feature, unsigned int& value) {
    return read_bytes(feature, kGetInfo, {}, {&value});
}

} // namespace portix::microphone
