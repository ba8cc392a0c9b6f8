/*
 * Converts between bytes and hex text, and packs parameter value lists into device payloads and
 * back out. The hex functions share the digit tables. Each pack function has an unpack
 * counterpart: 24-bit values take three big-endian bytes, byte values take one byte each, and bits
 * go eight to a byte starting at bit 0.
 */
#include "core/Bytes.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace portix {
namespace {

constexpr char upper_digits[] = "0123456789ABCDEF";
constexpr char lower_digits[] = "0123456789abcdef";

std::optional<Byte> hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<Byte>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<Byte>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<Byte>(c - 'a' + 10);
    }
    return std::nullopt;
}

} // namespace

std::string bytes_to_hex(std::vector<Byte> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const Byte b : bytes) {
        // High nibble first, then low: 0x3C gives '3' then 'C'.
        text += upper_digits[b >> 4];
        text += upper_digits[b & 0x0F];
    }
    return text;
}

std::vector<Byte> hex_to_bytes(const std::string& text) {
    std::vector<Byte> bytes;
    // The walk stays on even positions: a bad pair is skipped whole.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const auto high = hex_digit_value(text[i]);
        const auto low = hex_digit_value(text[i + 1]);
        if (high && low) {
            // For example, "3c" gives high 3 and low 12, so byte 0x3C. "3g" adds nothing.
            bytes.push_back(static_cast<Byte>(*high << 4 | *low));
        }
    }
    return bytes;
}

std::string format_hex(std::uint32_t value) {
    return format_hex_padded(value, 1);
}

std::string format_hex_padded(std::uint32_t value, unsigned width) {
    std::string digits;
    // do-while, so zero still yields one digit. Digits are collected lowest first: 0x1A3 gives
    // "3A1".
    do {
        digits += upper_digits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    if (digits.size() < width) {
        digits.append(width - digits.size(), '0');
    }
    // The padding was added at the end before the reverse, so it lands on the left: 0xA3 with
    // width 4 goes from "3A00" to "00A3".
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string format_hex16(unsigned value) {
    std::string text = "0x";
    // Always four digits, from shifts 12, 8, 4 and 0, so bits above 15 are dropped: 0x12345 gives
    // "0x2345".
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += lower_digits[(value >> shift) & 0x0F];
    }
    return text;
}

void pack_u24_be(Byte /*count*/, std::vector<Byte>& out, const std::vector<int>& values) {
    for (const int v : values) {
        // A negative value keeps only the low 24 bits of its unsigned form: -1 gives FF FF FF.
        const auto u = static_cast<std::uint32_t>(v);
        out.push_back(static_cast<Byte>(u >> 16));
        out.push_back(static_cast<Byte>(u >> 8));
        out.push_back(static_cast<Byte>(u));
    }
}

void pack_bytes(Byte count, std::vector<Byte>& out, const std::vector<int>& values) {
    const std::size_t n = std::min<std::size_t>(count, values.size());
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(static_cast<Byte>(values[i]));
    }
}

void pack_bits(Byte count, std::vector<Byte>& out, const std::vector<int>& values) {
    const std::size_t n = std::min<std::size_t>(count, values.size());
    Byte current = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (values[k] != 0) {
            // Value k sets bit k % 8 of the byte being built. A full byte is pushed after its
            // eighth value.
            current = static_cast<Byte>(current | 1u << (k % 8));
        }
        if (k % 8 == 7) {
            out.push_back(current);
            current = 0;
        }
    }
    // For example, ten values all set give a first byte of 0xFF, then 0x03 for the last two bits.
    if (n % 8 != 0) {
        out.push_back(current);
    }
}

void unpack_u24_be(Byte count, std::vector<int>& out, const std::vector<Byte>& bytes) {
    for (std::size_t i = 0; i < count && 3 * i + 2 < bytes.size(); ++i) {
        // Bytes 01 02 03 give 0x010203. The loop condition checks that the whole group fits before
        // any of it is read.
        out.push_back(bytes[3 * i] << 16 | bytes[3 * i + 1] << 8 | bytes[3 * i + 2]);
    }
}

void unpack_bytes(Byte count, std::vector<int>& out, const std::vector<Byte>& bytes) {
    const std::size_t n = std::min<std::size_t>(count, bytes.size());
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(bytes[i]);
    }
}

void unpack_bits(Byte count, std::vector<int>& out, const std::vector<Byte>& bytes) {
    const std::size_t n = std::min<std::size_t>(count, bytes.size() * 8);
    for (std::size_t k = 0; k < n; ++k) {
        // Bit k is bit k % 8 of byte k / 8. n is capped at eight bits per byte, so k / 8 stays
        // inside bytes.
        out.push_back(bytes[k / 8] >> (k % 8) & 1);
    }
}

} // namespace portix
