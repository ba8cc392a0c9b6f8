/*
 * Picks the packing for each LED value format: fitting caps a count to what one reply's value
 * bytes can hold, and encode and decode pass the values to the matching pack or unpack helper.
 * Format 1 takes three bytes a value, format 2 one byte, and any other format is handled as the
 * one-bit format.
 */
#include "tests/sim/SimLedValues.hpp"

#include "tests/sim/VxpFrames.hpp"

#include "core/Bytes.hpp"

#include <algorithm>
#include <cstddef>

namespace ffbtest::sim_leds {

namespace {

// Values a reply can carry after its two header bytes.
constexpr std::size_t kValueBytes = frames::kLongPayloadLength - 2;

} // namespace

std::size_t fitting(std::uint8_t format, std::size_t count) {
    switch (format) {
    case 1:
        // Three bytes per value, so the cap is the value bytes divided by 3, rounded down.
        return std::min(count, kValueBytes / 3);
    case 2:
        return std::min(count, kValueBytes);
    default:
        // Every format other than 1 and 2 lands here, at one bit per value.
        return std::min(count, kValueBytes * 8);
    }
}

void encode(std::uint8_t format, std::uint8_t count, Bytes& out, const std::vector<int>& values) {
    // Takes at most `count` values, and fewer when the list is shorter; `count` itself still goes
    // to the packer unchanged.
    const std::vector<int> first(values.begin(),
                                 values.begin() + std::min<std::size_t>(count, values.size()));
    switch (format) {
    case 1:
        portix::pack_u24_be(count, out, first);
        break;
    case 2:
        portix::pack_bytes(count, out, first);
        break;
    default:
        portix::pack_bits(count, out, first);
        break;
    }
}

// Dispatches on the same formats as encode, so an unknown format also decodes as bits.
std::vector<int> decode(std::uint8_t format, std::uint8_t count, const Bytes& bytes) {
    std::vector<int> out;
    switch (format) {
    case 1:
        portix::unpack_u24_be(count, out, bytes);
        break;
    case 2:
        portix::unpack_bytes(count, out, bytes);
        break;
    default:
        portix::unpack_bits(count, out, bytes);
        break;
    }
    return out;
}

} // namespace ffbtest::sim_leds
