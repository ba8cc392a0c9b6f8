// Compiled into every test program of the Windows builds: a program that
// crashes ends at once with a non-zero exit code, naming the test it was in.
// Otherwise Wine starts its debugger, whose crash dialog nobody can see or
// answer under the null driver: the program would hang until ctest's
// time-out. (Without the dialog the debugger ends the program with an exit
// code that may be 0, which ctest counts as a pass.)
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace {

// Tells a crash from the test's own failures, as the soak program does.
constexpr int kCrash = 3;

// The test running now; its names live as long as the program.
std::atomic<const ::testing::TestInfo*> running_test{nullptr};

class RunningTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override { running_test.store(&test); }
    void OnTestEnd(const ::testing::TestInfo&) override { running_test.store(nullptr); }
};

// The crash line is put together by hand in a buffer of its own: the C
// runtime's formatting and streams take locks (the stream's, the locale's)
// that the crashed thread may hold.
class CrashLine {
public:
    void text(const char* s) {
        while (*s != '\0') {
            put(*s++);
        }
    }
    // `digits` hexadecimal digits of `value`, zero-padded.
    void hex(std::uintptr_t value, int digits, bool upper_case) {
        const char* const set = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            put(set[(value >> shift) & 0xF]);
        }
    }
    void write_to_stderr() const {
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), buffer_, static_cast<DWORD>(length_),
                    &written, nullptr);
    }

private:
    void put(char c) {
        if (length_ < sizeof buffer_) {
            buffer_[length_++] = c;
        }
    }

    char buffer_[1024];
    std::size_t length_ = 0;
};

// Takes no lock: the crashed thread may hold any. The test's names are
// strings gtest stored when it registered the test; reading them locks
// nothing. The line reads as "%08lX" and "%p" would print it.
LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
    const ::testing::TestInfo* test = running_test.load();
    CrashLine line;
    line.text("CRASH (exception 0x");
    line.hex(info->ExceptionRecord->ExceptionCode, 8, true);
    line.text(" at ");
    line.hex(reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress),
             2 * sizeof(void*), false);
    line.text(") in ");
    if (test) {
        line.text(test->test_suite_name());
        line.text(".");
        line.text(test->name());
    } else {
        line.text("no test");
    }
    line.text("\n");
    line.write_to_stderr();
    // Ends the process without running exit handlers or flushing streams,
    // either of which may wait for a lock.
    ::TerminateProcess(::GetCurrentProcess(), kCrash);
    return EXCEPTION_EXECUTE_HANDLER;
}

[[maybe_unused]] const bool installed = [] {
    ::SetUnhandledExceptionFilter(report_crash);
    // The listeners own what they are given.
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTest);
    return true;
}();

} // namespace
