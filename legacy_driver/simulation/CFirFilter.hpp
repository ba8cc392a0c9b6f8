#pragma once
#include <cstdint>
#include <vector>

// Finite impulse response filter over the last order + 1 samples. The
// simulation threads smooth the change of axis position per input report with
// it; the simulated damper reads the result as the axis velocity. The scale is
// kept for reference only: outputs are the raw weighted sums.
class CFirFilter {
public:
    CFirFilter() = default;

    void Configure(int32_t order, int32_t scale, const int32_t* coefficients);
    int32_t Step(int32_t sample);

    int32_t Order() const { return order_; }
    int32_t Scale() const { return scale_; }

private:
    int32_t order_ = 0;
    int32_t scale_ = 1;
    std::vector<int32_t> coefficients_;
    std::vector<int32_t> history_;
    uint32_t next_ = 0;
};
