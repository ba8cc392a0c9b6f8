// The production runtime table under Wine, which has no runtime Bluetooth
// classes: the library finds out through failures it can report, and the
// rest of the runtime layer keeps working.
#include "Windows/winrt/WinRTEntryPoints.hpp"
#include "Windows/winrt/WinRTString.hpp"
#include "Windows/winrt/WinRTSystem.hpp"
#include "core/PortixException.hpp"
#include "tests/common/BoundedThread.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

namespace rt = platform::winrt;

TEST(WinRTSystemTest, EveryCallerSharesOneTable) {
    std::shared_ptr<portix::IWinRTSystem> first;
    std::shared_ptr<portix::IWinRTSystem> second;
    // Two threads race to make the first call to winrt_system, so the shared table must come out
    // of that race as a single instance.
    ffbtest::BoundedThread a([&] { first = portix::winrt_system(); }, "the first caller");
    ffbtest::BoundedThread b([&] { second = portix::winrt_system(); }, "the second caller");
    a.join();
    b.join();
    ASSERT_NE(first, nullptr);
    // Equal shared_ptrs mean one shared object, not two equal tables.
    EXPECT_EQ(first, second);
}

TEST(WinRTSystemTest, MissingBluetoothClassesFailAsHresultErrorsAndNothingElse) {
    const auto system = portix::winrt_system();
    struct Class {
        const char* name;
        std::function<void()> ask;
    };
    const Class classes[] = {
        {"advertisement watcher",
         [&] {
             rt::ComPtr<rt::IBluetoothLEAdvertisementWatcher> out;
             system->advertisement_watcher(out);
         }},
        {"Bluetooth LE device statics",
         [&] {
             rt::ComPtr<rt::IBluetoothLEDeviceStatics> out;
             system->bluetooth_le_device_statics(out);
         }},
        {"Bluetooth device statics",
         [&] {
             rt::ComPtr<rt::IBluetoothDeviceStatics> out;
             system->bluetooth_device_statics(out);
         }},
    };
    // Every activation here must throw; returning normally records a failure naming the class that
    // the runtime offered.
    for (const Class& each : classes) {
        try {
            each.ask();
            ADD_FAILURE() << each.name << ": the runtime offered it";
        } catch (const portix::PortixExceptionFailure& failure) {
            // The status must name an HRESULT error and nothing else.
            const auto status = failure.status();
            EXPECT_STREQ(status.detail, "hresult_error") << each.name;
            // HRESULT failure codes have the high bit set, so every failed HRESULT is at least
            // 0x80000000.
            EXPECT_GE(status.sys, 0x80000000u) << each.name;
        }
    }
    // Strings still work after the failed activations.
    EXPECT_EQ(portix::WinRTString(L"still here").utf8(), "still here");
}

} // namespace
