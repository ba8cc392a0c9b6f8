// The simulated system's own bookkeeping of the pipes behind HID handles:
// long runs open and close a path thousands of times, and what the system
// keeps per pipe must not grow with them.

#include "tests/winsim/FakeHidCollection.hpp"
#include "tests/winsim/FakeWin32System.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ffbtest::windows {
namespace {

const std::wstring kPath = L"\\\\?\\HID#VID_2E4B&PID_1A20#Fake#{4d1e55b2}";
constexpr int kReopens = 20;

class FakeWin32SystemPipes : public ::testing::Test {
protected:
    void SetUp() override { system_.add(FakeHidCollection::vxp(kPath, 0x2E4B, 0x1A20)); }

    HANDLE open() {
        return system_.CreateFileW(kPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    }

    // The error a read on `file` ends with; ERROR_SUCCESS when it gets a report.
    DWORD read_error(HANDLE file) {
        OVERLAPPED ov{};
        ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::vector<BYTE> buffer(64);
        DWORD read = 0;
        DWORD error = ERROR_SUCCESS;
        if (!system_.ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                              &ov)) {
            error = ::GetLastError();
            if (error == ERROR_IO_PENDING) {
                error = ::WaitForSingleObject(ov.hEvent, 10000) == WAIT_OBJECT_0 &&
                                !system_.GetOverlappedResult(file, &ov, &read, FALSE)
                            ? ::GetLastError()
                            : ERROR_TIMEOUT;
            }
        }
        ::CloseHandle(ov.hEvent);
        return error;
    }

    FakeWin32System system_;
};

TEST_F(FakeWin32SystemPipes, AClosedPipeIsForgottenButTheLatestStaysReachable) {
    const HANDLE kept = open();
    ASSERT_NE(kept, INVALID_HANDLE_VALUE);
    std::shared_ptr<FakeHidEndpoint> latest;
    for (int i = 0; i < kReopens; ++i) {
        const HANDLE file = open();
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        latest = system_.endpoint(kPath);
        ASSERT_TRUE(system_.CloseHandle(file));
    }
    // The handle still open and the most recent one: not every pipe ever opened.
    EXPECT_EQ(system_.pipes_held(), 2);
    EXPECT_EQ(system_.endpoint(kPath), latest);
    EXPECT_EQ(system_.open_handles(kPath), 1);
    EXPECT_EQ(system_.handles_open(), 1);

    // The pipe of the handle still open is the one an unplug cuts.
    system_.unplug(kPath);
    EXPECT_EQ(read_error(kept), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    ASSERT_TRUE(system_.CloseHandle(kept));
    EXPECT_EQ(system_.handles_open(), 0);
    EXPECT_EQ(system_.pipes_held(), 1);
}

// Closing a handle ends its pending I/O on Windows; a write left pending
// past the close would hold its owner up for good.
TEST_F(FakeWin32SystemPipes, ClosingAHandleEndsItsHeldWriteAndAClosedHandleHoldsNone) {
    const HANDLE file = open();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const BYTE report[2] = {0x11, 1};
    OVERLAPPED ov{};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    system_.hold_writes(2);
    ASSERT_FALSE(system_.WriteFile(file, report, sizeof(report), nullptr, &ov));
    ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_EQ(system_.held_writes(), 1);

    ASSERT_TRUE(system_.CloseHandle(file));
    EXPECT_EQ(system_.held_writes(), 0);
    ASSERT_EQ(::WaitForSingleObject(ov.hEvent, 10000), WAIT_OBJECT_0);
    DWORD written = 0;
    EXPECT_FALSE(::GetOverlappedResult(file, &ov, &written, FALSE));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));

    // A write on the closed handle fails at once instead of being held,
    // though a hold is still asked for; it is counted as a stale call.
    OVERLAPPED late{};
    late.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(system_.WriteFile(file, report, sizeof(report), nullptr, &late));
    EXPECT_NE(::GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(system_.held_writes(), 0);
    EXPECT_EQ(system_.calls_on_closed_handles(), 1);
    ::CloseHandle(late.hEvent);
    ::CloseHandle(ov.hEvent);
}

} // namespace
} // namespace ffbtest::windows
