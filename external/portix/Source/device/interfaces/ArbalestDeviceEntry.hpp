#pragma once

#include "core/Bytes.hpp"

#include <cstdint>
#include <vector>

namespace portix {

// A device of the second protocol family to be recognised, with the framing
// its transport needs. The HID device matches on the first six fields when it
// opens a collection; the device manager matches on connection type, device
// index and product id and wraps the device in the layers the entry selects.
struct ArbalestDeviceEntry {
    int connection_type = 0;      // 0: a HID collection; 5: any type, by product id alone
    std::uint16_t vendor_id = 0;  // 0 matches any
    std::uint16_t product_id = 0; // 0 matches any
    std::uint16_t usage_page = 0;
    std::uint16_t usage = 0;
    // 1: the vendor collections carry connection state and register commands.
    int connection_flag = 0;
    std::uint32_t device_index = 0; // 0 matches any
    std::uint32_t extra1 = 0;       // kept and handed on
    std::uint32_t extra2 = 0;       // kept and handed on
    std::vector<Byte> header;       // put in front of every outgoing report
    std::uint8_t transport_option = 0;
    std::uint32_t packet_size = 0;
    std::uint32_t alias_product_id = 0; // when not 0, matched instead of product_id
};

} // namespace portix
