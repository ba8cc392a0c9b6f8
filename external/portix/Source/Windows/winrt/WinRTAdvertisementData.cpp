/*
 * Turns a 48-bit Bluetooth address into the colon-separated device key, and reads an
 * advertisement's service UUIDs and 16-bit service-data sections into a Verdict. classify fills
 * the Verdict from the UUIDs, and scan_response_allows then adds to that same Verdict and may
 * refuse the response.
 */
#include "Windows/winrt/WinRTAdvertisementData.hpp"

#include "Windows/winrt/WinRTBluetoothUuids.hpp"

#include <cstdio>

namespace portix {

std::string bluetooth_address_text(std::uint64_t address) {
    std::string text;
    // Shift 40 takes the top byte of the low 48 bits; for example 0x0011223344AA gives
    // 00:11:22:33:44:aa, and any bits above 48 are dropped.
    for (int shift = 40; shift >= 0; shift -= 8) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>((address >> shift) & 0xFF));
        if (!text.empty()) {
            text += ':';
        }
        text += pair;
    }
    return text;
}

namespace advertisement_data {

Verdict classify(const std::vector<GUID>& service_uuids) {
    using namespace bluetooth_uuids;
    Verdict verdict;
    for (const auto& uuid : service_uuids) {
        if (same_uuid(uuid, kVendorServiceFirst) || same_uuid(uuid, kVendorServiceSecond)) {
            verdict.vendor = true;
        }
        if (same_uuid(uuid, kMakerService)) {
            verdict.own = true;
        }
    }
    return verdict;
}

bool scan_response_allows(const std::vector<std::vector<Byte>>& sections, Verdict& verdict) {
    for (const auto& data : sections) {
        if (data.size() < 6) {
            continue;
        }
        // The first two bytes hold the UUID little-endian, so bytes 0x34, 0x12 give 0x1234.
        const unsigned uuid = data[0] | (data[1] << 8);
        if (uuid != bluetooth_uuids::kMakerService16) {
            continue;
        }
        verdict.own = true;
        // Returning here leaves later sections unread, with own already set.
        if (data[4] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace advertisement_data
} // namespace portix
