#include "legacy_driver/math/MulDiv.hpp"

#include <limits>

namespace Kestle {

int32_t DivideRounded(int64_t numerator, int64_t divisor) {
    if (divisor == 0)
        return -1;
    // Work on magnitudes so that the half is rounded away from zero whatever
    // the signs; the operands come from 32-bit values, so the magnitudes fit.
    const bool negative = (numerator < 0) != (divisor < 0);
    const uint64_t n =
        numerator < 0 ? 0 - static_cast<uint64_t>(numerator) : static_cast<uint64_t>(numerator);
    const uint64_t d =
        divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);
    uint64_t q = n / d;
    if ((n % d) * 2 >= d)
        ++q;
    const uint64_t limit =
        negative ? uint64_t{1} << 31 : static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (q > limit)
        return -1;
    return negative ? static_cast<int32_t>(0 - static_cast<int64_t>(q)) : static_cast<int32_t>(q);
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    return DivideRounded(static_cast<int64_t>(a) * b, c);
}

} // namespace Kestle
