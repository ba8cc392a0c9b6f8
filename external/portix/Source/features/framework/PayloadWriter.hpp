#pragma once

// Bounds-checked writes of fields into a payload or parameter block of a
// fixed size: a field that does not fit writes nothing and returns false, so a
// layout mistake cannot reach past the buffer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "features/framework/PayloadReader.hpp"

namespace portix::payload {

inline bool put_u8(std::vector<Byte>& p, std::size_t offset, std::uint8_t value) {
    if (!has(p, offset, 1)) {
        return false;
    }
    p[offset] = static_cast<Byte>(value);
    return true;
}

inline bool put_be16(std::vector<Byte>& p, std::size_t offset, std::uint16_t value) {
    if (!has(p, offset, 2)) {
        return false;
    }
    p[offset] = static_cast<Byte>(value >> 8);
    p[offset + 1] = static_cast<Byte>(value);
    return true;
}

inline bool put_be32(std::vector<Byte>& p, std::size_t offset, std::uint32_t value) {
    if (!has(p, offset, 4)) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        p[offset + i] = static_cast<Byte>(value >> (24 - 8 * i));
    }
    return true;
}

inline bool put_le16(std::vector<Byte>& p, std::size_t offset, std::uint16_t value) {
    if (!has(p, offset, 2)) {
        return false;
    }
    p[offset] = static_cast<Byte>(value);
    p[offset + 1] = static_cast<Byte>(value >> 8);
    return true;
}

inline bool put_le32(std::vector<Byte>& p, std::size_t offset, std::uint32_t value) {
    if (!has(p, offset, 4)) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        p[offset + i] = static_cast<Byte>(value >> (8 * i));
    }
    return true;
}

} // namespace portix::payload
