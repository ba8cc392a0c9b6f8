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

// On Windows closing a handle does not finish the I/O still pending on it:
// the completion may come later, or not at all. Only a cancel issued while
// the handle is open ends a write the device does not take.
TEST_F(FakeWin32SystemPipes, AHeldWriteOutlivesItsHandleUnlessCancelledBeforeTheClose) {
    const BYTE report[2] = {0x11, 1};
    const auto held_write = [&](HANDLE file, OVERLAPPED& ov) {
        ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        system_.hold_writes(1);
        EXPECT_FALSE(system_.WriteFile(file, report, sizeof(report), nullptr, &ov));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    };
    DWORD written = 0;

    // Cancelled, then closed: the write ends as aborted.
    const HANDLE cancelled = open();
    ASSERT_NE(cancelled, INVALID_HANDLE_VALUE);
    OVERLAPPED first{};
    held_write(cancelled, first);
    ASSERT_TRUE(system_.CancelIoEx(cancelled, nullptr));
    ASSERT_TRUE(system_.CloseHandle(cancelled));
    EXPECT_EQ(system_.held_writes(), 0);
    ASSERT_EQ(::WaitForSingleObject(first.hEvent, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(::GetOverlappedResult(cancelled, &first, &written, FALSE));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));

    // Closed without a cancel: the write stays the system's, and a cancel
    // can no longer name it; it ends only when the system finishes it.
    const HANDLE closed = open();
    ASSERT_NE(closed, INVALID_HANDLE_VALUE);
    OVERLAPPED second{};
    held_write(closed, second);
    ASSERT_TRUE(system_.CloseHandle(closed));
    EXPECT_EQ(system_.held_writes(), 1);
    EXPECT_EQ(::WaitForSingleObject(second.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(system_.CancelIoEx(closed, nullptr));
    EXPECT_EQ(system_.held_writes(), 1);
    EXPECT_EQ(system_.calls_on_closed_handles(), 1);
    ASSERT_TRUE(system_.complete_held_write());
    EXPECT_EQ(::WaitForSingleObject(second.hEvent, 0), WAIT_OBJECT_0);

    // A write on the closed handle fails at once instead of being held,
    // though a hold is still asked for; it is counted as a stale call.
    OVERLAPPED late{};
    late.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    system_.hold_writes(1);
    EXPECT_FALSE(system_.WriteFile(closed, report, sizeof(report), nullptr, &late));
    EXPECT_NE(::GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(system_.held_writes(), 0);
    EXPECT_EQ(system_.calls_on_closed_handles(), 2);
    for (HANDLE event : {first.hEvent, second.hEvent, late.hEvent}) {
        ::CloseHandle(event);
    }
}

} // namespace
} // namespace ffbtest::windows
