#pragma once

// Bounds-checked reads of device payloads. Replies may be shorter than their
// layout (short reports, truncated reassembly); every decoder of the feature
// framework reads through these so a byte beyond the end reads as 0 instead of
// past the buffer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"

namespace portix::payload {

inline bool has(const std::vector<Byte>& p, std::size_t offset, std::size_t count) {
    return offset <= p.size() && count <= p.size() - offset;
}

inline std::uint8_t u8(const std::vector<Byte>& p, std::size_t offset) {
    return offset < p.size() ? static_cast<std::uint8_t>(p[offset]) : 0;
}

// Byte i of the field at offset; 0 beyond the payload, also where offset + i
// would wrap around rather than reach a byte at the start.
inline std::uint32_t field_byte(const std::vector<Byte>& p, std::size_t offset, std::size_t i) {
    return has(p, offset, i + 1) ? static_cast<std::uint32_t>(p[offset + i]) : 0;
}

inline std::uint16_t be16(const std::vector<Byte>& p, std::size_t offset) {
    return static_cast<std::uint16_t>((field_byte(p, offset, 0) << 8) | field_byte(p, offset, 1));
}

inline std::uint32_t be32(const std::vector<Byte>& p, std::size_t offset) {
    return (field_byte(p, offset, 0) << 24) | (field_byte(p, offset, 1) << 16) |
           (field_byte(p, offset, 2) << 8) | field_byte(p, offset, 3);
}

// Little-endian fields; the device protocols are big-endian except where a
// feature says otherwise.
inline std::uint16_t le16(const std::vector<Byte>& p, std::size_t offset) {
    return static_cast<std::uint16_t>(field_byte(p, offset, 0) | (field_byte(p, offset, 1) << 8));
}

inline std::uint32_t le32(const std::vector<Byte>& p, std::size_t offset) {
    return field_byte(p, offset, 0) | (field_byte(p, offset, 1) << 8) |
           (field_byte(p, offset, 2) << 16) | (field_byte(p, offset, 3) << 24);
}

// The bytes [offset, offset + count), zero-filled where the payload ends early.
inline std::vector<Byte> slice(const std::vector<Byte>& p, std::size_t offset, std::size_t count) {
    std::vector<Byte> out(count, Byte{0});
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<Byte>(field_byte(p, offset, i));
    }
    return out;
}

// Everything from offset on; empty when the payload is not longer than offset.
inline std::vector<Byte> tail(const std::vector<Byte>& p, std::size_t offset) {
    if (offset >= p.size()) {
        return {};
    }
    return std::vector<Byte>(p.begin() + static_cast<std::ptrdiff_t>(offset), p.end());
}

} // namespace portix::payload
