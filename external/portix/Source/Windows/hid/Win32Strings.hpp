#pragma once

#include <string>
#include <vector>

namespace portix {

// UTF-16 (NUL-terminated) to UTF-8; nullptr gives an empty string.
std::string wide_to_utf8(const wchar_t* text);
// The same, with ASCII letters lowered: device paths and instance ids are
// stored and compared in this form throughout the library.
std::string wide_to_lower_utf8(const wchar_t* text);
// UTF-8 to UTF-16 with its terminating NUL, for the W functions.
std::vector<wchar_t> utf8_to_wide_buffer(std::string text);

} // namespace portix
