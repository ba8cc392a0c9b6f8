/*
 * Exercises the real Win32System call layer and the wide-string helpers on the host system. A
 * Win32Bus built from the standard buses over a fake device manager should list no HID devices and
 * leave the last-error status at Success. HidD_GetHidGuid should answer the same GUID on every
 * call, and cfgmgr32_module() should answer one stable handle to cfgmgr32.dll that exports
 * CM_Get_Parent. The converters should lower-case only ASCII letters and return a null-terminated
 * buffer.
 */
#include "Windows/hid/Win32Bus.hpp"
#include "Windows/hid/Win32Strings.hpp"
#include "Windows/hid/Win32System.hpp"
#include "Windows/manager/StandardBuses.hpp"
#include "core/LastError.hpp"
#include "tests/sim/FakeDeviceManager.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Win32System, RealSystemListsNoHidDevicesWithoutError) {
    auto host = std::make_shared<ffbtest::FakeDeviceManager>();
    auto bus = portix::Win32Bus::create(host, {}, portix::with_standard_buses());
    // Failure is planted first, so the Success check below proves devices() itself wrote the
    // status and did not just leave it untouched.
    portix::set_last_error_code(portix::ErrorCode::Failure);
    auto devices = bus->devices();
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::Success);
}

TEST(Win32System, HidLibraryLoadsOnceAndAnswers) {
    portix::Win32System system;
    GUID first{};
    GUID second{};
    system.HidD_GetHidGuid(&first);
    system.HidD_GetHidGuid(&second);
    const GUID hid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    EXPECT_EQ(first, hid);
    EXPECT_EQ(second, hid);
}

TEST(Win32System, ConfigurationManagerModuleIsTheOneItsCallsUse) {
    portix::Win32System system;
    HMODULE module = system.cfgmgr32_module();
    ASSERT_NE(module, nullptr);
    // A second call answers the same handle, so the module is loaded once and then reused.
    EXPECT_EQ(system.cfgmgr32_module(), module);
    EXPECT_NE(::GetProcAddress(module, "CM_Get_Parent"), nullptr);
    wchar_t file[MAX_PATH] = {};
    ASSERT_NE(::GetModuleFileNameW(module, file, MAX_PATH), 0u);
    EXPECT_NE(std::wstring(file).find(L"cfgmgr32.dll"), std::wstring::npos);
}

TEST(Win32Strings, LowerCasesAsciiOnlyAndRoundTrips) {
    EXPECT_EQ(portix::wide_to_lower_utf8(L"\\\\?\\HID#VID_2E4B"), "\\\\?\\hid#vid_2e4b");
    // U+00C4 keeps its upper-case form as the two UTF-8 bytes C3 84, while the ASCII B becomes b.
    EXPECT_EQ(portix::wide_to_lower_utf8(L"\u00C4B"), "\xC3\x84"
                                                      "b");
    EXPECT_EQ(portix::wide_to_utf8(L"AbC"), "AbC");
    // A null pointer converts to an empty string instead of being dereferenced.
    EXPECT_EQ(portix::wide_to_utf8(nullptr), "");
    auto wide = portix::utf8_to_wide_buffer("p\xC3\xA4th");
    EXPECT_EQ(std::wstring(wide.data()), L"p\u00E4th");
    // The buffer ends in a terminator, so data() can be handed on as a C wide string.
    EXPECT_EQ(wide.back(), L'\0');
}

} // namespace
