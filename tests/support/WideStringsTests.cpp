/*
 * Checks the wide-string helpers: printf-style formatting of wide text and numbers, including a
 * 5000-character argument and a null format. It also checks that a CLSID becomes its braced
 * upper-case text, and that UTF-8 converts to a wide string with no trailing terminator kept.
 */
#include "support/WideStrings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ffbtest::support {
namespace {

TEST(FormatWideTest, FormatsWideStringsAndNumbers) {
    EXPECT_EQ(Norv::format_wide(L"OEM\\%s\\OEMForceFeedback", L"VID_FFFE&PID_0001"),
              L"OEM\\VID_FFFE&PID_0001\\OEMForceFeedback");
    // %04X pads each unsigned value to four upper-case hex digits, and %d keeps the sign of -3.
    EXPECT_EQ(Norv::format_wide(L"VID_%04X&PID_%04X %d", 0x2E4Bu, 0x1A02u, -3),
              L"VID_2E4B&PID_1A02 -3");
    EXPECT_EQ(Norv::format_wide(L""), L"");
}

TEST(FormatWideTest, KeepsTheWholeOfALongTextAndNothingMore) {
    const std::wstring long_text(5000, L'x');
    const std::wstring formatted = Norv::format_wide(L"<%s>", long_text.c_str());
    // 5000 characters plus the two angle brackets: a size of exactly 5002 shows the result carries
    // no terminator or unused buffer space.
    EXPECT_EQ(formatted.size(), 5002u);
    EXPECT_EQ(formatted, L"<" + long_text + L">");
    // A null format yields an empty string rather than failing.
    EXPECT_EQ(Norv::format_wide(nullptr), L"");
}

TEST(ClsidToWstringTest, GivesTheBracedUpperCaseForm) {
    constexpr CLSID clsid = {
        0x0123abcd, 0x4567, 0x89ef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
    EXPECT_EQ(Norv::clsid_to_wstring(clsid), L"{0123ABCD-4567-89EF-0123-456789ABCDEF}");
}

TEST(Utf8ToWideTest, ConvertsWithoutKeepingTheTerminator) {
    EXPECT_EQ(Norv::utf8_to_wide("\\\\?\\hid#vid_2e4b"), L"\\\\?\\hid#vid_2e4b");
    // The literal is split so that the hex escape \xA4 cannot swallow the following d; the bytes
    // are the UTF-8 forms of the two characters in the expected text.
    EXPECT_EQ(Norv::utf8_to_wide("R\xC3\xA4"
                                 "d \xE2\x82\xAC"),
              L"R\u00E4d \u20AC");
    EXPECT_EQ(Norv::utf8_to_wide(""), L"");
}

} // namespace
} // namespace ffbtest::support
