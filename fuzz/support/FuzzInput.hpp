// The fuzzer's input, read front to back; past its end every byte is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    // Little-endian, as the wire formats.
    std::uint16_t word16() {
        const unsigned low = byte(); // read first: operands of | are unsequenced
        return std::uint16_t(low | (unsigned{byte()} << 8));
    }
    std::uint32_t word32() {
        const std::uint32_t low = word16();
        return low | (std::uint32_t{word16()} << 16);
    }
    // The next `count` bytes, fewer at the end of the input.
    std::vector<std::uint8_t> bytes(std::size_t count) {
        const std::size_t n = count < size_ - at_ ? count : size_ - at_;
        std::vector<std::uint8_t> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }
    // A count byte (0 to `most`), then that many bytes.
    std::vector<std::uint8_t> counted_bytes(std::size_t most) {
        const std::size_t count = byte() % (most + 1);
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(byte());
        }
        return out;
    }
    void fill(void* out, std::size_t count) {
        auto* bytes = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = byte();
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace fuzzing
