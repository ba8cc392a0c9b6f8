#pragma once

#include "core/Bytes.hpp"

#include <cstdint>
#include <guiddef.h>
#include <string>
#include <vector>

namespace portix {

// The Windows Runtime bus's device key of a Bluetooth address: its six bytes,
// most significant first, as lower-case hexadecimal pairs joined by ':'.
std::string bluetooth_address_text(std::uint64_t address);

namespace advertisement_data {

// Advertisement data type of a service-data section with a 16-bit UUID.
inline constexpr std::uint8_t kServiceData16 = 0x16;
// The longest data a section can carry: its length byte counts the type too.
inline constexpr std::uint32_t kMaxSectionLength = 254;

// What an advertisement's service UUIDs say about it.
struct Verdict {
    bool vendor = false; // a vendor service UUID of the maker
    bool own = false;    // the maker's 16-bit service UUID, or its service data
};

Verdict classify(const std::vector<GUID>& service_uuids);

// Whether a scan response may name a device, given its service-data
// sections: a section of the maker's 16-bit UUID of at least 6 bytes counts
// as `own`, and one whose byte 4 is not 0 refuses the response.
bool scan_response_allows(const std::vector<std::vector<Byte>>& sections, Verdict& verdict);

} // namespace advertisement_data
} // namespace portix
