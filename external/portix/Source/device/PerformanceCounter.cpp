#include "device/PerformanceCounter.hpp"

namespace portix {

std::int64_t performance_ticks_to_ns(std::int64_t ticks, std::int64_t frequency) {
    if (frequency <= 0) {
        return 0;
    }
    constexpr std::int64_t ns_per_s = 1'000'000'000;
    // Whole seconds first, then the remainder, which is below the frequency and
    // so cannot overflow when multiplied by 1e9 for any realistic frequency.
    const std::int64_t seconds = ticks / frequency;
    const std::int64_t rest = ticks % frequency;
    return seconds * ns_per_s + rest * ns_per_s / frequency;
}

} // namespace portix
