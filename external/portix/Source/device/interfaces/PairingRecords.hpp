#pragma once

#include "core/Bytes.hpp"

#include <cstdint>

namespace portix {

// The pairing records of a device paired to a wireless receiver (receiver
// register 0xB5), as the receiver reports them.
struct PairingInfo {
    std::uint32_t byte11 = 0;
    std::uint32_t byte9 = 0;
    std::uint32_t word7 = 0;
};

namespace BleArcPairing {
struct Info {
    Byte byte14 = 0;
    std::uint32_t nibble5 = 0;
    std::uint32_t word6 = 0;
    std::uint32_t byte15 = 0;
    bool byte16_zero = false;
    std::uint32_t dword8 = 0;
    std::uint32_t byte12 = 0;
    std::uint32_t byte13 = 0;
};
} // namespace BleArcPairing

} // namespace portix
