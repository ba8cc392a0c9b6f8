#pragma once
#include <cstdint>

namespace Kestle {

// Divides with rounding to the nearest integer, halves away from zero; -1 when
// the divisor is 0 or the quotient does not fit 32 bits (the Windows MulDiv
// rule, which every scaling of the legacy driver follows).
int32_t DivideRounded(int64_t numerator, int64_t divisor);

// a * b / c with a 64-bit product, rounded as DivideRounded.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

} // namespace Kestle
