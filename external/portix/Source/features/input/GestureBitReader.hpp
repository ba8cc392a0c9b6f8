#pragma once

// Reads the fields of one bit-packed 0x6501 gesture record, most significant
// bit first from bit 7 of the first data byte. Bits past the record's data
// read as 0, so a record shorter than its layout decodes with zero fields
// instead of reading past it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"

namespace portix {

class GestureBitReader {
public:
    explicit GestureBitReader(const std::vector<Byte>& data) : data_(data) {}

    // A field of `width` bits, sign-extended when `is_signed`; width 0 is the
    // variable-length form (3 value bits per 4-bit group, zig-zag when signed).
    std::int32_t read(unsigned width, bool is_signed);

    std::size_t cursor() const { return cursor_; }

private:
    std::uint32_t read_fixed(unsigned width, bool is_signed);
    std::uint32_t read_variable();
    bool bit_at(std::size_t bit) const;
    std::size_t bits_left() const;

    const std::vector<Byte>& data_;
    std::size_t cursor_ = 0; // in bits
};

} // namespace portix
