// Runs a program of the prefix (regsvr32 and the like) and says how it ended,
// so a test that needs a given exit code names the call that failed instead
// of showing one made-up code for every way of failing.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ffbtest::support {

// How long a program may take before the test gives up on it.
constexpr DWORD kProgramLimitMs = 60000;

struct ProgramRun {
    std::optional<DWORD> exit_code; // the program ended and gave this
    std::string failure;            // otherwise: which call failed, and how
};

namespace child_program_detail {

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

inline std::string failed_call(const char* call, DWORD error) {
    return std::string(call) + " failed (error " + std::to_string(error) + ")";
}

} // namespace child_program_detail

// Its console output is of no interest to the test log and goes nowhere.
inline ProgramRun run_program(std::wstring command_line) {
    using child_program_detail::failed_call;
    using child_program_detail::OwnedHandle;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const OwnedHandle nul(
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = nul.get();
    startup.hStdError = nul.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return {std::nullopt, failed_call("CreateProcessW", GetLastError())};
    }
    const OwnedHandle thread(process.hThread);
    const OwnedHandle program(process.hProcess);
    const DWORD waited = WaitForSingleObject(program.get(), kProgramLimitMs);
    if (waited == WAIT_TIMEOUT) {
        // Left running it would hold the files and keys the next test uses.
        TerminateProcess(program.get(), 1);
        WaitForSingleObject(program.get(), kProgramLimitMs);
        return {std::nullopt, "the program did not end within " +
                                  std::to_string(kProgramLimitMs / 1000) + " s; terminated it"};
    }
    if (waited != WAIT_OBJECT_0) {
        return {std::nullopt, failed_call("WaitForSingleObject", GetLastError())};
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(program.get(), &code)) {
        return {std::nullopt, failed_call("GetExitCodeProcess", GetLastError())};
    }
    return {code, {}};
}

// Success when the program ended with `expected`; else what happened instead.
inline ::testing::AssertionResult exited_with(const ProgramRun& run, DWORD expected) {
    if (!run.exit_code) {
        return ::testing::AssertionFailure() << run.failure;
    }
    if (*run.exit_code != expected) {
        return ::testing::AssertionFailure()
               << "exit code " << *run.exit_code << " (0x" << std::hex << *run.exit_code
               << "), expected " << std::dec << expected;
    }
    return ::testing::AssertionSuccess();
}

// Success when the program ended with an exit code other than 0.
inline ::testing::AssertionResult exited_with_failure(const ProgramRun& run) {
    if (!run.exit_code) {
        return ::testing::AssertionFailure() << run.failure;
    }
    if (*run.exit_code == 0) {
        return ::testing::AssertionFailure() << "exit code 0, expected a failure";
    }
    return ::testing::AssertionSuccess();
}

} // namespace ffbtest::support
