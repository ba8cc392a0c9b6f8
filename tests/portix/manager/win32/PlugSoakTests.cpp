// A short run of the plug/unplug soak (the long one is portix_plug_soak): a
// fixed seed, so that a fault it once showed stays covered, and a new seed
// each run, printed so that a failure can be repeated with the program.

#include "tests/soak/PlugSoak.hpp"
#include "tests/soak/SoakWatchdog.hpp"

#include <gtest/gtest.h>

#include <future>
#include <iostream>
#include <random>

namespace ffbtest::manager {
namespace {

constexpr int kCycles = 30;

TEST(PlugSoak, ShortRunsLeaveNothingWaitingAndNoThreadHandleOrDeviceBehind) {
    const std::uint64_t seeds[] = {20261213, std::random_device{}()};
    for (const std::uint64_t seed : seeds) {
        soak::SoakOptions options;
        options.cycles = kCycles;
        options.seed = seed;
        options.progress_every = 0;
        options.out = &std::cerr;
        options.stop_at_first_failure = true;
        std::cerr << "plug soak seed " << seed << std::endl;
        const auto figures = soak::run_plug_soak(options);
        EXPECT_TRUE(figures.ok()) << figures.text();
        EXPECT_GT(figures.load.total().issued, 0u) << figures.text();
    }
}

// The soak's hang report is only as good as the watchdog behind it: a stalled
// cycle must be reported with the stage it stalled in, once.
TEST(PlugSoak, TheWatchdogNamesTheStageOfACycleThatStalls) {
    std::promise<std::string> reported;
    auto where = reported.get_future();
    soak::SoakWatchdog watchdog(std::chrono::milliseconds(50),
                                [&](const std::string& w) { reported.set_value(w); });
    watchdog.begin_cycle(3);
    watchdog.stage("waiting for the removal");
    ASSERT_EQ(where.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(where.get(), "cycle 3: waiting for the removal");
}

// A removal that comes late is a stall though it came: the run fails on it
// and names the first cycle it happened in.
TEST(PlugSoak, ARemovalSlowerThanASecondFailsTheRunAndIsNamed) {
    using std::chrono::milliseconds;
    soak::SoakFigures figures;
    figures.threads_before = figures.threads_after = 4;
    figures.note_removal(1, milliseconds(30));
    figures.note_removal(2, milliseconds(1000));
    EXPECT_TRUE(figures.ok()) << figures.text();
    figures.note_removal(3, milliseconds(1500));
    figures.note_removal(4, milliseconds(20));
    figures.note_removal(5, milliseconds(10008));
    EXPECT_FALSE(figures.ok());
    EXPECT_NE(figures.text().find("slowest 10008.0 ms, 2 slower than 1 s (first in cycle 3)"),
              std::string::npos)
        << figures.text();
}

// The soak compares its early cycles with its late ones: each window must
// take exactly its own cycles, also when the run is shorter than a window.
TEST(PlugSoak, CycleTimingsCompareTheFirstCyclesWithTheLast) {
    using us = std::chrono::microseconds;
    soak::CycleTimings timings;
    EXPECT_EQ(timings.text(3), "");
    // Removal times 10, 20, ... 70 us; operations 1 .. 7; arrival constant.
    for (int i = 1; i <= 7; ++i) {
        timings.add({us(5), us(10 * i), us(100 * i), static_cast<std::uint64_t>(i)});
    }
    struct Case {
        std::size_t window;
        int first_removal;
        int last_removal;
        std::uint64_t first_operations;
        std::uint64_t last_operations;
    };
    const Case cases[] = {
        {1, 10, 70, 1, 7},
        {3, 20, 60, 2, 6},
        // Longer than the run: both windows are the whole run.
        {50, 40, 40, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const auto first = timings.first_median(c.window);
        const auto last = timings.last_median(c.window);
        EXPECT_EQ(first.removal, us(c.first_removal));
        EXPECT_EQ(last.removal, us(c.last_removal));
        EXPECT_EQ(first.whole, us(10 * c.first_removal));
        EXPECT_EQ(last.whole, us(10 * c.last_removal));
        EXPECT_EQ(first.issued_after_unplug, c.first_operations);
        EXPECT_EQ(last.issued_after_unplug, c.last_operations);
        EXPECT_EQ(first.arrival, us(5));
    }
    EXPECT_NE(timings.text(3).find("unplug to removal 0.0 ms vs 0.1 ms"), std::string::npos)
        << timings.text(3);
}

} // namespace
} // namespace ffbtest::manager
