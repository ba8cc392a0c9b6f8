#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace Norv {

// A registry value by type; the alternative's index is its tag.
// 0: missing, unreadable or of another type; 1: REG_DWORD; 2: REG_QWORD;
// 3: REG_SZ; 4: REG_BINARY.
using RegistryValue = std::variant<std::monostate, std::uint32_t, std::uint64_t, std::wstring,
                                   std::vector<std::uint8_t>>;

} // namespace Norv
