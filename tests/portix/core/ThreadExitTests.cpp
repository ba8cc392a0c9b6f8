#include "core/ErrorStatus.hpp"
#include "core/LastError.hpp"
#include "core/job_queue.hpp"
#include "core/scoped_executor.hpp"
#include "core/sync_get.hpp"
#include "tests/common/Eventually.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ffbtest::core {
namespace {

using namespace portix;

// Threads that kept runtime state of their own (a last error with a
// payload, the queue a single worker serves, an active scope) and end.
void end_threads_that_used_the_runtime() {
    for (int round = 0; round < 40; ++round) {
        job_queue serial("serial", 0, 1, 0);
        scoped_executor scope(serial);
        std::vector<future<void>> done;
        for (int job = 0; job < 4; ++job) {
            done.push_back(scope.async(
                [] {
                    ErrorStatus(ErrorCode::Failure, nullptr, 0, {1, 2, 3}).set_last_error();
                },
                "leave a last error"));
        }
        for (auto& f : done) {
            get_in_time(f);
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([] {
                ErrorStatus(ErrorCode::Failure, nullptr, 0, {4, 5}).set_last_error();
            });
        }
        for (auto& t : threads) {
            t.join();
        }
    }
}

TEST(ThreadExit, ThreadsThatUsedTheRuntimeEnd) {
    end_threads_that_used_the_runtime();
    EXPECT_EQ(last_error_status().code, ErrorCode::Success) << "each thread has its own record";
}

#ifdef _WIN32

// The same in a second process whose heap checks every free (Wine's
// WINEDEBUG=warn+heap): state freed before its destructor ran is caught
// there. The child is this program again, selected by the variable below.
constexpr char child_variable[] = "PORTIX_THREAD_EXIT_CHILD";
constexpr UINT child_passed = 42;

TEST(ThreadExitChild, EndsThreadsThatUsedTheRuntime) {
    if (GetEnvironmentVariableA(child_variable, nullptr, 0) == 0) {
        GTEST_SKIP() << "runs only as the child process of ThreadExit";
    }
    // A crash ends the child at once instead of waiting in a debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    end_threads_that_used_the_runtime();
    std::fflush(stdout);
    ExitProcess(child_passed);
}

TEST(ThreadExit, ThreadsEndWithoutTouchingFreedMemory) {
    wchar_t exe[MAX_PATH];
    const DWORD exe_length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    ASSERT_TRUE(exe_length != 0 && exe_length < MAX_PATH);
    std::wstring command = L"\"" + std::wstring(exe, exe_length) +
                           L"\" --gtest_filter=ThreadExitChild.* --gtest_brief=1";
    SetEnvironmentVariableA(child_variable, "1");
    SetEnvironmentVariableA("WINEDEBUG", "warn+heap");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA(child_variable, nullptr);
    SetEnvironmentVariableA("WINEDEBUG", nullptr);
    ASSERT_TRUE(started) << GetLastError();
    CloseHandle(process.hThread);
    DWORD exit_code = 0;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &exit_code);
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    EXPECT_EQ(exit_code, child_passed);
}

#endif

} // namespace
} // namespace ffbtest::core
