/*
 * Implements the owning string wrapper. Creation, deletion and buffer access all go through the
 * WinRTEntryPoints table that each instance keeps. The free functions read any handle as wide text
 * or as UTF-8.
 */
#include "Windows/winrt/WinRTString.hpp"

#include <climits>
#include <cstdint>
#include <limits>
#include <utility>

namespace portix {

WinRTString::WinRTString(std::wstring_view text, const WinRTEntryPoints& entries)
    : entries_(&entries) {
    // The length travels as a 32-bit count: a longer text would be cut
    // silently, so it makes no string at all.
    if (text.size() <= std::numeric_limits<std::uint32_t>::max()) {
        handle_ = entries.create_string(text.data(), static_cast<std::uint32_t>(text.size()));
    }
}

WinRTString::~WinRTString() {
    reset();
}

// The moved-from object keeps its entries_ but gets a null handle, so its destructor deletes
// nothing.
WinRTString::WinRTString(WinRTString&& other) noexcept
    : entries_(other.entries_), handle_(std::exchange(other.handle_, nullptr)) {}

WinRTString& WinRTString::operator=(WinRTString&& other) noexcept {
    // Guards against self-move. Otherwise reset() would delete the very handle about to be taken
    // over.
    if (this != &other) {
        reset();
        entries_ = other.entries_;
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

WinRTString WinRTString::adopt(HSTRING handle, const WinRTEntryPoints& entries) {
    return WinRTString(handle, entries);
}

HSTRING* WinRTString::put() {
    // The old handle is deleted first so that it does not leak when the runtime writes a new one
    // into handle_.
    reset();
    return &handle_;
}

HSTRING WinRTString::release() {
    return std::exchange(handle_, nullptr);
}

std::wstring WinRTString::text() const {
    return winrt_string_text(handle_, *entries_);
}

std::string WinRTString::utf8() const {
    return winrt_string_utf8(handle_, *entries_);
}

void WinRTString::reset() {
    if (handle_ != nullptr) {
        entries_->delete_string(std::exchange(handle_, nullptr));
    }
}

std::wstring winrt_string_text(HSTRING text, const WinRTEntryPoints& entries) {
    if (text == nullptr) {
        return {};
    }
    std::uint32_t length = 0;
    const wchar_t* characters = entries.string_buffer(text, &length);
    // A failed buffer lookup gives the empty string, the same as a null handle.
    if (characters == nullptr) {
        return {};
    }
    return std::wstring(characters, length);
}

std::string winrt_string_utf8(HSTRING text, const WinRTEntryPoints& entries) {
    const std::wstring wide = winrt_string_text(text, entries);
    // WideCharToMultiByte takes int lengths, so an empty text or one longer than INT_MAX gives an
    // empty result.
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int wide_length = static_cast<int>(wide.size());
    // This first call has no output buffer and only measures. For example, L"é" needs 2 bytes. The
    // second call fills a string of exactly that size.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

} // namespace portix
