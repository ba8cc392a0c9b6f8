#pragma once

// The three encodings of LED value lists shared by the RPM indicator and the
// RPM LED pattern features, on top of the byte helpers.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"

namespace portix::led_format {

inline constexpr std::uint8_t kU24 = 1;  // 3 bytes a value, big-endian
inline constexpr std::uint8_t kByte = 2; // the low byte of each value
inline constexpr std::uint8_t kBit = 3;  // one bit a value, bit 0 first

inline bool known(std::uint8_t format) {
    return format >= kU24 && format <= kBit;
}

// The bytes that `count` values take in `format`.
inline std::size_t encoded_size(std::uint8_t format, std::size_t count) {
    switch (format) {
    case kU24:
        return count * 3;
    case kByte:
        return count;
    case kBit:
        return (count + 7) / 8;
    default:
        return 0;
    }
}

// Appends the values in `format`; nothing for an unknown format.
inline void pack(std::uint8_t format, std::uint8_t count, std::vector<Byte>& out,
                 const std::vector<int>& values) {
    switch (format) {
    case kU24:
        pack_u24_be(count, out, values);
        break;
    case kByte:
        pack_bytes(count, out, values);
        break;
    case kBit:
        pack_bits(count, out, values);
        break;
    default:
        break;
    }
}

// Appends `count` values read in `format`; the caller has checked with
// encoded_size that the bytes hold them.
inline void unpack(std::uint8_t format, std::uint8_t count, std::vector<int>& out,
                   const std::vector<Byte>& bytes) {
    switch (format) {
    case kU24:
        unpack_u24_be(count, out, bytes);
        break;
    case kByte:
        unpack_bytes(count, out, bytes);
        break;
    case kBit:
        unpack_bits(count, out, bytes);
        break;
    default:
        break;
    }
}

} // namespace portix::led_format
