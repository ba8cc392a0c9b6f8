/*
 * Checks Kestle::MulDiv, which multiplies two 32-bit values and divides by a third, against
 * hand-worked results: rounding to nearest with halves away from zero, and -1 for a zero divisor
 * or a result outside int32. It also checks that MulDivBy, with the divisor as a template
 * argument, matches MulDiv on every pair of a large operand set.
 */
#include "legacy_driver/math/MulDiv.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace ffbtest::legacy {
namespace {

struct MulDivCase {
    int32_t a, b, c, expected;
};

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero) {
    // One case uses 0x9C4000 = 10,240,000: 1023*10000*127 = 1,299,210,000, and divided by that it
    // gives 126.88, which rounds to 127.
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
    // INT_MIN * -1 is 2^31, one past INT_MAX.
    EXPECT_EQ(Kestle::MulDiv(INT_MIN, -1, 1), -1);
}

// The fixed-divisor form must give MulDiv's result for every operand pair:
// rounding of halves on both signs, the products near the 32-bit limits
// (overflow gives -1) and a spread of ordinary values.
template <int32_t Divisor>
void ExpectSameAsMulDiv() {
    std::vector<int32_t> values = {0,        1,        -1,      2,       -2,          511,
                                   512,      -512,     513,     1023,    1024,        -1024,
                                   4999,     5000,     -5000,   5001,    9999,        10000,
                                   -10000,   127,      -127,    1000000, -1000000,    5120000,
                                   -5120000, 10240000, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};
    // Odd multiples of half the divisor, and their neighbours.
    for (int32_t k : {1, 3, 101, 4093})
        for (int32_t delta : {-1, 0, 1}) {
            // With b = 1 and odd k, a/Divisor is exactly k/2, a half to be rounded; for Divisor
            // 1024 and k 3, a = 1536 gives 1.5, which rounds to 2.
            const int64_t half = static_cast<int64_t>(Divisor) * k / 2 + delta;
            // Values above INT_MAX are dropped; for 0x9C4000 and k 4093 that is about 2.1e10. The
            // negation of a kept value always fits.
            if (half <= INT_MAX) {
                values.push_back(static_cast<int32_t>(half));
                values.push_back(static_cast<int32_t>(-half));
            }
        }
    // A fixed linear congruential sequence, so every run tests the same values. The arithmetic
    // shift by 0..23 spreads them from full range down to small magnitudes.
    uint32_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 1664525u + 1013904223u;
        values.push_back(static_cast<int32_t>(seed) >> (i % 24));
    }
    // At most 254 values, so about 64,500 pairs per divisor. ASSERT stops at the first mismatch.
    for (int32_t a : values)
        for (int32_t b : values)
            ASSERT_EQ(Kestle::MulDiv(a, b, Divisor), Kestle::MulDivBy<Divisor>(a, b))
                << a << " * " << b << " / " << Divisor;
}

TEST(MulDiv, FixedDivisorFormsGiveTheSameResults) {
    ExpectSameAsMulDiv<1>();
    ExpectSameAsMulDiv<2>();
    ExpectSameAsMulDiv<1024>();
    ExpectSameAsMulDiv<10000>();
    ExpectSameAsMulDiv<0x9C4000>();
}

} // namespace
} // namespace ffbtest::legacy
