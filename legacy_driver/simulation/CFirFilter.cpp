/*
 * Keeps order + 1 coefficients and a ring of the same number of past samples. Configure resets
 * both. Step writes each new sample over the oldest one and returns the weighted sum.
 */
#include "legacy_driver/simulation/CFirFilter.hpp"

void CFirFilter::Configure(int32_t order, int32_t scale, const int32_t* coefficients) {
    coefficients_.clear();
    history_.clear();
    // A negative order or a null table leaves both vectors empty, so Step then returns 0.
    if (order < 0 || coefficients == nullptr)
        return;
    const auto count = static_cast<size_t>(order) + 1;
    coefficients_.assign(coefficients, coefficients + count);
    history_.assign(count, 0);
    scale_ = scale;
    order_ = order;
    next_ = 0;
}

int32_t CFirFilter::Step(int32_t sample) {
    if (coefficients_.empty() || history_.empty())
        return 0;
    const uint32_t count = static_cast<uint32_t>(order_) + 1;
    history_[next_] = sample;
    next_ = (next_ + 1) % count;
    // After the advance, next_ points at the oldest sample: the newest meets
    // coefficient 0, the oldest coefficient order.
    int64_t sum = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // The multiply is done as unsigned so that an overflowing product wraps instead of being
        // undefined.
        const int32_t product =
            static_cast<int32_t>(static_cast<uint32_t>(history_[(next_ + k) % count]) *
                                 static_cast<uint32_t>(coefficients_[order_ - k]));
        sum += product;
    }
    return static_cast<int32_t>(sum);
}
