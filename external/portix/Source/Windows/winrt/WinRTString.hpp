#pragma once
// Scoped owner of one runtime string handle.
#include "Windows/winrt/WinRTEntryPoints.hpp"

#include <string>
#include <string_view>

namespace portix {

// Deletes its handle exactly once: it can be moved, not copied. Strings the
// runtime hands out belong to the receiver, so they are adopted into one of
// these (adopt, or put() as the out-parameter) and deleted with it.
class WinRTString {
public:
    WinRTString() = default;
    // A new runtime string of `text`; a null handle without the runtime or
    // when the text is longer than a runtime string can be.
    explicit WinRTString(std::wstring_view text,
                         const WinRTEntryPoints& entries = winrt_entry_points());
    ~WinRTString();
    WinRTString(WinRTString&& other) noexcept;
    WinRTString& operator=(WinRTString&& other) noexcept;
    WinRTString(const WinRTString&) = delete;
    WinRTString& operator=(const WinRTString&) = delete;

    // Takes over a handle somebody handed us.
    static WinRTString adopt(HSTRING handle,
                             const WinRTEntryPoints& entries = winrt_entry_points());

    HSTRING get() const { return handle_; }
    // Deletes the current handle and answers where a runtime call may store
    // a new one that this object then owns.
    HSTRING* put();
    // Gives the handle up without deleting it.
    HSTRING release();

    // The characters, as many as the runtime reports (not up to a NUL).
    std::wstring text() const;
    // The characters as UTF-8.
    std::string utf8() const;

private:
    WinRTString(HSTRING handle, const WinRTEntryPoints& entries)
        : entries_(&entries), handle_(handle) {}
    void reset();

    const WinRTEntryPoints* entries_ = &winrt_entry_points();
    HSTRING handle_ = nullptr;
};

// The characters of any runtime string (a null handle is the empty string).
std::wstring winrt_string_text(HSTRING text,
                               const WinRTEntryPoints& entries = winrt_entry_points());
// The same as UTF-8.
std::string winrt_string_utf8(HSTRING text, const WinRTEntryPoints& entries = winrt_entry_points());

} // namespace portix
