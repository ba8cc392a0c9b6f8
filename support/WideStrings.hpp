#pragma once

#include <windows.h>

#include <string>

namespace Norv {

// printf-style formatting into a wide string (%s takes a wide string);
// empty when the format cannot be applied.
std::wstring format_wide(const wchar_t* format, ...);

// The braced text form of a class id; empty when the conversion fails.
std::wstring clsid_to_wstring(const CLSID& clsid);

// UTF-8 to UTF-16; empty when the text is not convertible.
std::wstring utf8_to_wide(const std::string& text);

} // namespace Norv
