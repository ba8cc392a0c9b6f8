#pragma once

#include "core/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace portix {

// Over the VXP characteristic only the part of a VXP 2.0 frame after its
// report id and device index travels, in fixed-size values: 18 bytes out,
// and 20-byte reports rebuilt from what the device notifies.
inline constexpr std::size_t kGattFrameLength = 18;
inline constexpr std::size_t kGattReportLength = 20;

// The 18-byte value written for a VXP frame: its bytes from 2 on, cut or
// padded with zeros. A frame shorter than its two header bytes yields zeros.
std::vector<Byte> gatt_frame_from_report(const std::vector<Byte>& report);

// The 20-byte report for a notified value of `length` bytes at `value`:
// report id 0x10 (up to 7 bytes) or 0x11, device index 0xFF, then the value
// cut or padded with zeros.
std::vector<Byte> report_from_notification(const Byte* value, std::size_t length);

// "0a:1b:2c:3d:4e:5f" -> 0x0a1b2c3d4e5f: the text without its colons, read
// as hexadecimal up to the first character that is no hexadecimal digit.
std::uint64_t bluetooth_address_from_text(const std::string& text);

} // namespace portix
