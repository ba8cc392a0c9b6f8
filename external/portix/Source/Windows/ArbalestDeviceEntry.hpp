#pragma once

#include <cstdint>

namespace portix {

// A device of the second protocol family to be recognised on a transport.
// Only the fields the HID device matches on are here; the device manager
// adds its transport parameters when it is built.
struct ArbalestDeviceEntry {
    int connection_type = 0;      // 0: a HID collection
    std::uint16_t vendor_id = 0;  // 0 matches any
    std::uint16_t product_id = 0; // 0 matches any
    std::uint16_t usage_page = 0;
    std::uint16_t usage = 0;
    // 1: the vendor collections carry connection state and register commands.
    int connection_flag = 0;
};

} // namespace portix
