/*
 * Converts to wide strings: printf-style formatting is measured and then written, a class id goes
 * through its COM string form, and UTF-8 text goes through MultiByteToWideChar; each gives an
 * empty string on failure.
 */
#include "support/WideStrings.hpp"

#include <objbase.h>

#include <climits>
#include <cstdarg>
#include <cwchar>
#include <memory>

namespace Norv {

std::wstring format_wide(const wchar_t* format, ...) {
    if (format == nullptr) {
        return {};
    }
    // A va_list is spent by one use, so the measuring pass and the writing pass each start their
    // own.
    va_list measure;
    va_start(measure, format);
    const int length = _vscwprintf(format, measure);
    va_end(measure);
    if (length < 0) {
        return {};
    }
    // One slot more than the count for the NUL the write appends: 42 under "%d" measures 2 and
    // gets a buffer of 3, trimmed back to 2 below.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    va_list arguments;
    va_start(arguments, format);
    const int written = _vsnwprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    if (written < 0) {
        return {};
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::wstring clsid_to_wstring(const CLSID& clsid) {
    LPOLESTR raw = nullptr;
    if (FAILED(StringFromCLSID(clsid, &raw)) || raw == nullptr) {
        return {};
    }
    // Frees the COM-allocated text once it is copied, on every path out.
    const std::unique_ptr<OLECHAR, decltype(&CoTaskMemFree)> owned(raw, &CoTaskMemFree);
    return std::wstring(owned.get());
}

std::wstring utf8_to_wide(const std::string& text) {
    if (text.size() >= static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    // The terminating NUL is converted too, so the measured length includes it.
    const int source_length = static_cast<int>(text.size() + 1);
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), source_length, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text.c_str(), source_length, wide.data(), length) <= 0) {
        return {};
    }
    if (!wide.empty() && wide.back() == L'\0') {
        wide.pop_back();
    }
    return wide;
}

} // namespace Norv
