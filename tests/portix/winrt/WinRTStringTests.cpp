// Runtime string ownership: every handle is deleted exactly once, whatever
// way it moved.
#include "tests/winrtsim/FakeStrings.hpp"

#include "Windows/winrt/WinRTString.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace ffbtest::winrt {
namespace {

using portix::WinRTString;

class WinRTStringTest : public ::testing::Test {
protected:
    // Each test starts from a fresh fake string table, so the live count and recorded faults seen
    // at teardown belong to this test alone.
    WinRTStringTest() { FakeStrings::reset(); }
    // Runs after the test body's locals are destroyed, so any string still live here was never
    // deleted by its last WinRTString holder; faults the fake recorded become failures too.
    ~WinRTStringTest() override {
        for (const std::string& fault : FakeStrings::faults()) {
            ADD_FAILURE() << fault;
        }
        EXPECT_EQ(FakeStrings::live(), 0) << "strings never deleted";
    }

    // Every string is built against the fake's entry table, so each create and delete is counted.
    WinRTString make(const wchar_t* text) { return WinRTString(text, FakeStrings::entries()); }
};

TEST_F(WinRTStringTest, MovedStringsAreDeletedOnceByTheirLastHolder) {
    WinRTString first = make(L"System.Devices.Aep.IsPaired");
    const HSTRING handle = first.get();
    WinRTString second(std::move(first));
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), handle);

    WinRTString third = make(L"other");
    // Move assignment must delete the "other" string that third held, which is why exactly one
    // string is live afterwards.
    third = std::move(second);
    EXPECT_EQ(third.get(), handle);
    EXPECT_EQ(FakeStrings::live(), 1);
    EXPECT_EQ(third.utf8(), "System.Devices.Aep.IsPaired");
}

TEST_F(WinRTStringTest, StringsHandedOutByTheRuntimeAreAdoptedAndDeleted) {
    const auto& entries = FakeStrings::entries();
    WinRTString name = make(L"old name");
    // A runtime call storing its answer through put().
    *name.put() = entries.create_string(L"Wheel", 5);
    EXPECT_EQ(name.utf8(), "Wheel");
    EXPECT_EQ(FakeStrings::live(), 1);

    WinRTString adopted = WinRTString::adopt(entries.create_string(L"id", 2), entries);
    EXPECT_EQ(adopted.utf8(), "id");

    // Given away: the new owner deletes it.
    const HSTRING given = adopted.release();
    EXPECT_TRUE(FakeStrings::alive(given));
    entries.delete_string(given);
}

TEST_F(WinRTStringTest, TextIsAsLongAsTheRuntimeSaysNotUpToTheFirstNul) {
    // Three characters with a NUL in the middle: both text() and utf8() must keep all three rather
    // than stop at the NUL.
    const WinRTString text(std::wstring_view(L"a\0b", 3), FakeStrings::entries());
    EXPECT_EQ(text.text(), std::wstring(L"a\0b", 3));
    EXPECT_EQ(text.utf8(), std::string("a\0b", 3));
}

} // namespace
} // namespace ffbtest::winrt
