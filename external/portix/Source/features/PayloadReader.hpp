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

inline std::uint16_t be16(const std::vector<Byte>& p, std::size_t offset) {
    return static_cast<std::uint16_t>((u8(p, offset) << 8) | u8(p, offset + 1));
}

inline std::uint32_t be32(const std::vector<Byte>& p, std::size_t offset) {
    return (static_cast<std::uint32_t>(u8(p, offset)) << 24) |
           (static_cast<std::uint32_t>(u8(p, offset + 1)) << 16) |
           (static_cast<std::uint32_t>(u8(p, offset + 2)) << 8) |
           static_cast<std::uint32_t>(u8(p, offset + 3));
}

// The bytes [offset, offset + count), zero-filled where the payload ends early.
inline std::vector<Byte> slice(const std::vector<Byte>& p, std::size_t offset, std::size_t count) {
    std::vector<Byte> out(count, Byte{0});
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<Byte>(u8(p, offset + i));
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
