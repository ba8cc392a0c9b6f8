/*
 * Expands the code list macro into a name table indexed by code value, with "Success" at index 0.
 * It also checks at compile time that the listed numbers run 1 to 110, so that a lookup by value
 * lands on the right name.
 */
#include "core/ErrorCode.hpp"

#include <array>
#include <cstddef>

namespace portix {
namespace {

// One slot for each listed code, plus one for Success at index 0.
constexpr std::size_t code_count = 111;

constexpr std::array<int, code_count - 1> listed_numbers = {
#define PORTIX_ERROR_CODE_NUMBER(number, name) number,
    PORTIX_FAILURE_CODES(PORTIX_ERROR_CODE_NUMBER)
#undef PORTIX_ERROR_CODE_NUMBER
};

// The name table is indexed by the code, so the list must run 1, 2, 3, ...
// without gaps.
constexpr bool numbers_are_dense() {
    for (std::size_t i = 0; i < listed_numbers.size(); ++i) {
        if (listed_numbers[i] != static_cast<int>(i + 1)) {
            return false;
        }
    }
    return true;
}
static_assert(numbers_are_dense(), "error codes must be numbered 1..110 without gaps");

constexpr std::array<const char*, code_count> code_names = {
    "Success",
#define PORTIX_ERROR_CODE_NAME(number, name) #name,
    PORTIX_FAILURE_CODES(PORTIX_ERROR_CODE_NAME)
#undef PORTIX_ERROR_CODE_NAME
};

} // namespace

const char* error_code_name(ErrorCode code) noexcept {
    const auto value = static_cast<std::int32_t>(code);
    // Negative or too large values, such as 111, get "Unknown" instead of reading past the table.
    if (value < 0 || static_cast<std::size_t>(value) >= code_names.size()) {
        return "Unknown";
    }
    return code_names[static_cast<std::size_t>(value)];
}

} // namespace portix
