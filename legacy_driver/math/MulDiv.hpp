#pragma once
#include <cstdint>

namespace Kestle {

// Divides with rounding to the nearest integer, halves away from zero; -1 when
// the divisor is 0 or the quotient does not fit 32 bits (the Windows MulDiv
// rule, which every scaling of the legacy driver follows).
int32_t DivideRounded(int64_t numerator, int64_t divisor);

// a * b / c with a 64-bit product, rounded as DivideRounded.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// MulDiv(a, b, Divisor) for a divisor fixed at compile time: the same result,
// but the compiler turns the 64-bit division into a multiplication. For the
// fixed scalings that run for every effect on every tick.
template <int32_t Divisor>
inline int32_t MulDivBy(int32_t a, int32_t b) {
    static_assert(Divisor > 0);
    constexpr uint64_t d = Divisor;
    const int64_t product = static_cast<int64_t>(a) * b;
    const bool negative = product < 0;
    const uint64_t n =
        negative ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
    uint64_t q = n / d;
    if ((n % d) * 2 >= d)
        ++q;
    const uint64_t limit = negative ? uint64_t{1} << 31 : uint64_t{0x7FFFFFFF};
    if (q > limit)
        return -1;
    return negative ? static_cast<int32_t>(0 - static_cast<int64_t>(q)) : static_cast<int32_t>(q);
}

} // namespace Kestle
