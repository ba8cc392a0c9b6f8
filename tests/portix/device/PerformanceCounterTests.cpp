/*
 * Checks performance_ticks_to_ns against values worked out by hand, including spans whose naive
 * product would overflow 64 bits and a zero frequency. It also checks that performance_counter_ns
 * is positive and never goes back between two reads.
 */
#include "device/PerformanceCounter.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace ffbtest::device {
namespace {

TEST(PerformanceCounter, TicksConvertWithoutOverflow) {
    struct Case {
        std::int64_t ticks;
        std::int64_t frequency;
        std::int64_t ns;
    };
    // Worked cases: 1 tick at 10 MHz is 100 ns. 7 ticks at 3 Hz is 2.333… s, which truncates to
    // 2,333,333,333 ns. A frequency of 0 yields 0 instead of dividing by zero.
    const Case cases[] = {
        {0, 10'000'000, 0},
        {1, 10'000'000, 100},
        {15'000'000, 10'000'000, 1'500'000'000},
        // 30 days at 10 MHz: ticks * 1e9 would be 2.6e22, far beyond 64 bits.
        {25'920'000'000'000, 10'000'000, 2'592'000'000'000'000},
        // A year at 3 GHz.
        {94'608'000'000'000'000, 3'000'000'000, 31'536'000'000'000'000},
        {7, 3, 2'333'333'333},
        {5, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(portix::performance_ticks_to_ns(c.ticks, c.frequency), c.ns)
            << c.ticks << " at " << c.frequency;
    }
}

TEST(PerformanceCounter, IsMonotonic) {
    const auto first = portix::performance_counter_ns();
    const auto second = portix::performance_counter_ns();
    EXPECT_GT(first, 0);
    EXPECT_GE(second, first);
}

} // namespace
} // namespace ffbtest::device
