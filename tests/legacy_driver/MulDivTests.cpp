#include "legacy_driver/math/MulDiv.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace ffbtest::legacy {
namespace {

struct MulDivCase {
    int32_t a, b, c, expected;
};

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero) {
    const MulDivCase cases[] = {
        {5, 3, 2, 8},   // 7.5
        {-5, 3, 2, -8}, // -7.5
        {5, -3, 2, -8}, // -7.5
        {-5, -3, 2, 8}, // 7.5
        {3, 1, -2, -2}, // -1.5
        {7, 1, 3, 2},   // 2.33
        {8, 1, 3, 3},   // 2.67
        {-8, 1, 3, -3}, // -2.67
        {1, 1, 3, 0},   // 0.33
        {-1, 1, 3, 0},  // -0.33
        {1023 * 10000, 127, 0x9C4000, 127},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, // needs the 64-bit product
        {INT_MIN, 1, 1, INT_MIN},
        {100000, 100000, 100000, 100000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Kestle::MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST(MulDiv, ZeroDivisorAndOverflowGiveMinusOne) {
    EXPECT_EQ(Kestle::MulDiv(1, 1, 0), -1);
    EXPECT_EQ(Kestle::MulDiv(0, 0, 0), -1);
    EXPECT_EQ(Kestle::MulDiv(-7, 3, 0), -1);
    EXPECT_EQ(Kestle::MulDiv(INT_MAX, 2, 1), -1);
    EXPECT_EQ(Kestle::MulDiv(INT_MIN, -1, 1), -1);
}

} // namespace
} // namespace ffbtest::legacy
