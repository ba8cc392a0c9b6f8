#include "features/input/GestureBitReader.hpp"

namespace portix {

namespace {

constexpr std::uint32_t kContinuation = 0x8;
constexpr std::uint32_t kGroupValue = 0x7;
constexpr unsigned kGroupBits = 4;
constexpr unsigned kGroupValueBits = 3;

} // namespace

bool GestureBitReader::bit_at(std::size_t bit) const {
    const std::size_t byte = bit / 8;
    if (byte >= data_.size()) {
        return false;
    }
    return ((data_[byte] >> (7 - bit % 8)) & 1u) != 0;
}

std::size_t GestureBitReader::bits_left() const {
    const std::size_t total = data_.size() * 8;
    return cursor_ < total ? total - cursor_ : 0;
}

std::int32_t GestureBitReader::read(unsigned width, bool is_signed) {
    if (width > 0) {
        return static_cast<std::int32_t>(read_fixed(width, is_signed));
    }
    const std::uint32_t raw = read_variable();
    if (!is_signed) {
        return static_cast<std::int32_t>(raw);
    }
    return static_cast<std::int32_t>((raw >> 1) ^ (0u - (raw & 1u)));
}

std::uint32_t GestureBitReader::read_fixed(unsigned width, bool is_signed) {
    std::uint32_t result = 0;
    bool first = true;
    // Whatever a width asks beyond the data reads as zero bits: skip them in
    // one step, so a width up to 255 costs no more than the data it covers.
    while (width > 0) {
        if (bits_left() == 0) {
            const unsigned rest = width;
            result = rest >= 32 ? 0 : result << rest;
            cursor_ += rest;
            break;
        }
        std::uint32_t piece;
        unsigned bits;
        if (cursor_ % 8 == 0 && width >= 8) {
            piece = data_[cursor_ / 8];
            bits = 8;
        } else {
            piece = bit_at(cursor_) ? 1u : 0u;
            bits = 1;
        }
        if (first && is_signed && (piece >> (bits - 1)) != 0) {
            result = ~0u;
        }
        first = false;
        result = (result << bits) | piece;
        cursor_ += bits;
        width -= bits;
    }
    return result;
}

std::uint32_t GestureBitReader::read_variable() {
    std::uint32_t result = 0;
    unsigned shift = 0;
    for (;;) {
        // Past the data every group reads 0, whose clear continuation flag
        // ends the field.
        const std::uint32_t group = read_fixed(kGroupBits, false);
        result |= (group & kGroupValue) << (shift % 32);
        shift += kGroupValueBits;
        if ((group & kContinuation) == 0) {
            return result;
        }
    }
}

} // namespace portix
