/*
 * Converts between the VXP report layout and the fixed-size values used over GATT, and turns a
 * colon-separated Bluetooth address into a number.
 */
#include "Windows/winrt/WinRTGattFrames.hpp"

#include <algorithm>
#include <cstdlib>

namespace portix {

std::vector<Byte> gatt_frame_from_report(const std::vector<Byte>& report) {
    std::vector<Byte> frame(kGattFrameLength, 0);
    if (report.size() > 2) {
        // Example: a 25-byte report copies min(23, 18) = 18 bytes starting at index 2, and a
        // 10-byte report copies 8 bytes and keeps 10 trailing zeros.
        const std::size_t count = std::min(report.size() - 2, kGattFrameLength);
        std::copy_n(report.begin() + 2, count, frame.begin());
    }
    return frame;
}

std::vector<Byte> report_from_notification(const Byte* value, std::size_t length) {
    std::vector<Byte> report(kGattReportLength, 0);
    // Example: a 7-byte value gets 0x10 and an 8-byte value gets 0x11.
    report[0] = length <= 7 ? 0x10 : 0x11;
    report[1] = 0xFF;
    // The value may be longer than a report holds: only what fits is copied.
    const std::size_t count = std::min(length, kGattReportLength - 2);
    if (count > 0) {
        std::copy_n(value, count, report.begin() + 2);
    }
    return report;
}

std::uint64_t bluetooth_address_from_text(const std::string& text) {
    std::string digits;
    digits.reserve(text.size());
    for (const char c : text) {
        if (c != ':') {
            digits.push_back(c);
        }
    }
    // Text with no leading hex digit gives 0, and a value past 64 bits comes back as ULLONG_MAX.
    return std::strtoull(digits.c_str(), nullptr, 16);
}

} // namespace portix
