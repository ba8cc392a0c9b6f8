#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace portix::receiver_table {

// Every receiver of the maker has a product id in this range.
inline constexpr std::uint32_t kFirstReceiverProductId = 0xAB00;
inline constexpr std::uint32_t kLastReceiverProductId = 0xABFF;

inline constexpr bool in_receiver_range(std::uint32_t product_id) {
    return product_id >= kFirstReceiverProductId && product_id <= kLastReceiverProductId;
}

struct Receiver {
    std::uint16_t product_id;
    int kind; // the receiver bus's kind code: 1, 2, 6 or 7
};

inline constexpr std::array<Receiver, 17> kReceivers{{
    {0xAB01, 6},
    {0xAB02, 6},
    {0xAB03, 6}, // three of kind 6
    {0xAB10, 2},
    {0xAB11, 2},
    {0xAB12, 2},
    {0xAB13, 2},
    {0xAB14, 2},
    {0xAB15, 2},
    {0xAB20, 1},
    {0xAB21, 1},
    {0xAB22, 1},
    {0xAB23, 1},
    {0xAB24, 1},
    {0xAB25, 1},
    {0xAB26, 1},
    {0xAB30, 7},
}};

// The receiver kind of a product, when it is a receiver.
inline constexpr std::optional<int> receiver_kind(std::uint32_t product_id) {
    for (const auto& receiver : kReceivers) {
        if (receiver.product_id == product_id) {
            return receiver.kind;
        }
    }
    return std::nullopt;
}

// The Bluetooth LE product whose first half is announced on its own.
inline constexpr std::uint32_t kNeverHiddenBleProductId = 0x1B40;

} // namespace portix::receiver_table
