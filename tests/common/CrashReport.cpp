// Compiled into every test program of the Windows builds: a program that
// crashes ends at once with a non-zero exit code, naming the test it was in.
// Otherwise Wine starts its debugger, whose crash dialog nobody can see or
// answer under the null driver: the program would hang until ctest's
// time-out. (Without the dialog the debugger ends the program with an exit
// code that may be 0, which ctest counts as a pass.)
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Tells a crash from the test's own failures, as the soak program does.
constexpr int kCrash = 3;

// The test running now; its names live as long as the program.
std::atomic<const ::testing::TestInfo*> running_test{nullptr};

class RunningTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override { running_test.store(&test); }
    void OnTestEnd(const ::testing::TestInfo&) override { running_test.store(nullptr); }
};

// Takes no lock: the crashed thread may hold any.
LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
    const ::testing::TestInfo* test = running_test.load();
    std::fprintf(stderr, "CRASH (exception 0x%08lX at %p) in %s%s%s\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress,
                 test ? test->test_suite_name() : "no test", test ? "." : "",
                 test ? test->name() : "");
    std::fflush(stderr);
    std::_Exit(kCrash);
}

[[maybe_unused]] const bool installed = [] {
    ::SetUnhandledExceptionFilter(report_crash);
    // The listeners own what they are given.
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTest);
    return true;
}();

} // namespace
