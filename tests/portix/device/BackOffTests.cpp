/*
 * Checks back_off_base_ms: 10 for attempts up to 0, doubling per attempt (9 gives 10·2^9 = 5120),
 * capped at 10·2^17 = 1310720 from attempt 17.
 */
#include "device/BackOff.hpp"

#include <gtest/gtest.h>

namespace ffbtest::device {
namespace {

TEST(BackOff, DoublesPerAttemptAndStopsGrowingBeforeOverflow) {
    const std::pair<int, int> cases[] = {
        {-1, 10},      {0, 10},       {1, 20},       {9, 5120},
        {17, 1310720}, {18, 1310720}, {28, 1310720}, {1000, 1310720},
    };
    for (const auto& [attempt, ms] : cases) {
        EXPECT_EQ(portix::back_off_base_ms(attempt), ms) << "attempt " << attempt;
    }
}

} // namespace
} // namespace ffbtest::device
