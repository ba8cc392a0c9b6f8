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

} // namespace
} // namespace ffbtest::manager
