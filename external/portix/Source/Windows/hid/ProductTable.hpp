#pragma once

#include <cstdint>

namespace portix::product_table {

// The maker's USB vendor id.
inline constexpr std::uint16_t kVendorId = 0x2E4B;
// A device that has only long reports: its whole device carries kind 2.
inline constexpr std::uint16_t kLongReportsOnlyProductId = 0x1A20;
// The one product whose Bluetooth LE HID interface stays with the HID bus
// when the runtime Bluetooth LE bus serves the others.
inline constexpr std::uint16_t kLowEnergyHidProductId = 0xB320;

// Two products that enumerate under an interim id and are reported under
// their final one.
inline std::uint16_t reported_product_id(std::uint16_t product_id) {
    switch (product_id) {
    case 0x1A10:
        return 0x1A11;
    case 0x1A12:
        return 0x1A13;
    default:
        return product_id;
    }
}

} // namespace portix::product_table
