#pragma once

#include "Windows/hid/ProductTable.hpp"

#include <guiddef.h>

#include <cstdint>

namespace portix::bluetooth_uuids {

// The maker's 16-bit service UUID, assigned by the Bluetooth SIG. It appears
// in the Bluetooth base and as the first two bytes of service-data sections.
inline constexpr std::uint16_t kMakerService16 = 0xFDA4;

// 0000xxxx-0000-1000-8000-00805F9B34FB.
constexpr GUID in_bluetooth_base(std::uint16_t short_uuid) {
    return GUID{short_uuid, 0x0000, 0x1000, {0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};
}

// xxxxxxxx-0000-1000-8000-011F2000vvvv, vvvv being the maker's USB vendor id.
constexpr GUID in_vendor_base(std::uint32_t head) {
    return GUID{head,
                0x0000,
                0x1000,
                {0x80, 0x00, 0x01, 0x1F, 0x20, 0x00,
                 static_cast<unsigned char>(product_table::kVendorId >> 8),
                 static_cast<unsigned char>(product_table::kVendorId & 0xFF)}};
}

// Services that carry VXP frames.
inline constexpr GUID kMakerService = in_bluetooth_base(kMakerService16);
inline constexpr GUID kVendorServiceFirst = in_vendor_base(0x00010000);
inline constexpr GUID kVendorServiceSecond = in_vendor_base(0x00050000);

// The characteristic that carries VXP frames, in either vendor service form.
inline constexpr GUID kVxpCharacteristicFirst = in_vendor_base(0x00010001);
inline constexpr GUID kVxpCharacteristicSecond = in_vendor_base(0x00050001);

// Device Information service and the two of its characteristics we read.
inline constexpr GUID kDeviceInformationService = in_bluetooth_base(0x180A);
inline constexpr GUID kSerialNumberString = in_bluetooth_base(0x2A25);
inline constexpr GUID kPnpId = in_bluetooth_base(0x2A50);

// Whole 128-bit comparison.
constexpr bool same_uuid(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}

} // namespace portix::bluetooth_uuids
