#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace portix {

// SHA-256 (FIPS 180-4). The response cache names its files after the digest of
// the device's hardware id, so the name is stable across runs and machines.
std::array<std::uint8_t, 32> sha256(const void* data, std::size_t length);

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view text);

} // namespace portix
