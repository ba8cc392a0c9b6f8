#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace portix {

// One byte of a device payload; requests, responses and reports are vectors
// of it.
using Byte = std::uint8_t;

// Two upper-case hex digits per byte, no separators; empty for no bytes.
std::string bytes_to_hex(std::vector<Byte> bytes);

// Reads pairs of hex digits of either case, high nibble first. A pair that
// holds any other character is skipped as a whole and an odd last character
// is ignored, so malformed text yields fewer bytes, never an error.
std::vector<Byte> hex_to_bytes(const std::string& text);

// Upper-case hex digits without prefix or leading zeros ("0" for zero).
std::string format_hex(std::uint32_t value);

// Upper-case hex digits, zero-filled on the left to at least `width`; a
// longer number is not cut.
std::string format_hex_padded(std::uint32_t value, unsigned width);

// "0x" and the four lower-case hex digits of the low 16 bits (thread names).
std::string format_hex16(unsigned value);

// Value lists in request and response parameters. The pack functions append
// to `out`; the unpack functions append to `out` without clearing it. A count
// of 0 means none, and every count is cut to the data that is there, so no
// function reads past the end of its input.

// Every value as three bytes, bits 23-16, 15-8, 7-0; `count` is not used.
void pack_u24_be(Byte count, std::vector<Byte>& out, const std::vector<int>& values);
// The low 8 bits of at most `count` values.
void pack_bytes(Byte count, std::vector<Byte>& out, const std::vector<int>& values);
// At most `count` values as single bits, bit 0 of each byte first; a
// non-zero value sets its bit; a partly filled last byte is appended too.
void pack_bits(Byte count, std::vector<Byte>& out, const std::vector<int>& values);

// Up to `count` big-endian 24-bit values; stops at the first three-byte group
// that does not fit in `bytes`.
void unpack_u24_be(Byte count, std::vector<int>& out, const std::vector<Byte>& bytes);
// Up to `count` bytes, one value (0 to 255) each.
void unpack_bytes(Byte count, std::vector<int>& out, const std::vector<Byte>& bytes);
// Up to `count` bits as 0 or 1, bit 0 of each byte first.
void unpack_bits(Byte count, std::vector<int>& out, const std::vector<Byte>& bytes);

} // namespace portix
