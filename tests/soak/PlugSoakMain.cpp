// portix_plug_soak [--cycles N] [--seed S] [--cycle-limit-ms MS]
// Plugs and unplugs a simulated wheel N times (1000) with traffic in flight
// and prints what was left behind. Exit code: 0 clean, 1 something left
// behind (operations waiting, threads, handles, devices), 2 a hang, 3 a crash.

#include "tests/soak/PlugSoak.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <random>
#include <string>

namespace {

// Exit code 2, a hang, comes from the soak itself when its watchdog fires.
constexpr int kLeftBehind = 1;
constexpr int kCrash = 3;

// Installed for structured exceptions nothing handled. It prints the exception code and the soak's
// stage, then std::_Exit ends the faulted process without running destructors or handlers.
LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "CRASH (exception 0x%08lX) in %s\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 ffbtest::soak::soak_where().c_str());
    std::fflush(stderr);
    std::_Exit(kCrash);
}

// Same report for std::terminate, reached by a C++ exception that nothing caught.
void report_terminate() {
    std::fprintf(stderr, "CRASH (uncaught exception) in %s\n", ffbtest::soak::soak_where().c_str());
    std::fflush(stderr);
    std::_Exit(kCrash);
}

// Every flag takes a value, so a flag left at the end or any unknown flag fails the parse.
// std::stoi and the like throw on text that is not a number, which main reports as a bad number.
bool parse(int argc, char** argv, ffbtest::soak::SoakOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "--cycles") {
            options.cycles = std::stoi(value);
        } else if (arg == "--seed") {
            options.seed = std::stoull(value);
        } else if (arg == "--cycle-limit-ms") {
            options.cycle_limit = std::chrono::milliseconds(std::stoll(value));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    ::SetUnhandledExceptionFilter(report_crash);
    std::set_terminate(report_terminate);
    ffbtest::soak::SoakOptions options;
    // A fresh seed each run unless --seed is given. It is printed first so that a failing run can
    // be repeated.
    options.seed = std::random_device{}();
    options.out = &std::cout;
    try {
        if (!parse(argc, argv, options)) {
            std::cerr << "usage: portix_plug_soak [--cycles N] [--seed S] [--cycle-limit-ms MS]\n";
            // 64 marks a usage error, distinct from the soak's own codes 0 to 3.
            return 64;
        }
    } catch (const std::exception&) {
        std::cerr << "bad number\n";
        return 64;
    }
    std::cout << "plug soak: " << options.cycles << " cycles, seed " << options.seed
              << " (repeat with --seed " << options.seed << ")" << std::endl;
    const auto figures = ffbtest::soak::run_plug_soak(options);
    std::cout << figures.text() << std::flush;
    return figures.ok() ? 0 : kLeftBehind;
}
