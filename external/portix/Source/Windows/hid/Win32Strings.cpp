/*
 * Converts between the NUL-terminated UTF-16 strings of the W functions and UTF-8 strings, using
 * the Windows converters. An empty input or a failed conversion gives an empty result (for the
 * wide buffer, a lone NUL) rather than an error.
 */
#include "Windows/hid/Win32Strings.hpp"

#include <windows.h>

#include <cctype>

namespace portix {

std::string wide_to_utf8(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') {
        return {};
    }
    // Length -1 makes the count include the NUL: L"Ab" gives 3, and that NUL is cut off after
    // converting.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string result(static_cast<std::size_t>(size), '\0');
    if (::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr) !=
        size) {
        return {};
    }
    result.resize(static_cast<std::size_t>(size - 1));
    return result;
}

std::string wide_to_lower_utf8(const wchar_t* text) {
    std::string result = wide_to_utf8(text);
    for (char& c : result) {
        // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so only ASCII letters
        // change.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

std::vector<wchar_t> utf8_to_wide_buffer(std::string text) {
    if (text.empty()) {
        return {L'\0'};
    }
    // text.size() + 1 takes the string's NUL into the conversion, so the count includes room for
    // it.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(),
                                           static_cast<int>(text.size() + 1), nullptr, 0);
    if (size <= 0) {
        return {L'\0'};
    }
    std::vector<wchar_t> result(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size() + 1),
                          result.data(), size);
    result.back() = L'\0';
    return result;
}

} // namespace portix
