/*
 * Sums up a soak run by comparing the per-field medians of its first and last cycles. median takes
 * each field's median separately over a half-open range of recorded cycles. first_median and
 * last_median clamp their count to the cycles held. text prints both sides, times in milliseconds.
 */
#include "tests/soak/CycleTimings.hpp"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace ffbtest::soak {
namespace {

// Each cycle's field is read through a member pointer. nth_element picks the upper middle without
// averaging: 1, 2, 3, 4 gives 3. An empty range gives a zero value.
template <class T, class Field>
T median_of(const std::vector<CycleTiming>& cycles, std::size_t begin, std::size_t end,
            Field field) {
    std::vector<T> values;
    for (std::size_t i = begin; i < end; ++i) {
        values.push_back(cycles[i].*field);
    }
    if (values.empty()) {
        return T{};
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Microseconds to milliseconds with one decimal: 1534 µs prints as "1.5 ms".
std::string milliseconds(std::chrono::microseconds time) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << static_cast<double>(time.count()) / 1000.0
        << " ms";
    return out.str();
}

} // namespace

// Every field has its own median, so the result need not match any one recorded cycle.
CycleTiming CycleTimings::median(std::size_t begin, std::size_t end) const {
    using us = std::chrono::microseconds;
    CycleTiming m;
    m.arrival = median_of<us>(cycles_, begin, end, &CycleTiming::arrival);
    m.removal = median_of<us>(cycles_, begin, end, &CycleTiming::removal);
    m.whole = median_of<us>(cycles_, begin, end, &CycleTiming::whole);
    m.issued_after_unplug =
        median_of<std::uint64_t>(cycles_, begin, end, &CycleTiming::issued_after_unplug);
    return m;
}

CycleTiming CycleTimings::first_median(std::size_t count) const {
    return median(0, std::min(count, cycles_.size()));
}

CycleTiming CycleTimings::last_median(std::size_t count) const {
    // The start is clamped, so asking for more cycles than exist covers them all.
    return median(cycles_.size() - std::min(count, cycles_.size()), cycles_.size());
}

std::string CycleTimings::text(std::size_t count) const {
    // With no cycles recorded, the text is empty.
    if (cycles_.empty()) {
        return {};
    }
    const std::size_t n = std::min(count, cycles_.size());
    const auto first = first_median(n);
    const auto last = last_median(n);
    std::ostringstream out;
    out << "median per cycle, first " << n << " vs last " << n << " cycles:\n"
        << "  plug to arrival " << milliseconds(first.arrival) << " vs "
        << milliseconds(last.arrival) << "\n"
        << "  unplug to removal " << milliseconds(first.removal) << " vs "
        << milliseconds(last.removal) << "\n"
        << "  whole cycle " << milliseconds(first.whole) << " vs " << milliseconds(last.whole)
        << "\n"
        << "  operations issued after the unplug " << first.issued_after_unplug << " vs "
        << last.issued_after_unplug << "\n";
    return out.str();
}

} // namespace ffbtest::soak
