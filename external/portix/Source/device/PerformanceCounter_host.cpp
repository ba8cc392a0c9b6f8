/*
 * Reads the standard steady clock and converts its ticks, at den/num ticks per second, to
 * nanoseconds.
 */
#include "device/PerformanceCounter.hpp"

#include <chrono>

namespace portix {

std::int64_t performance_counter_ns() {
    using clock = std::chrono::steady_clock;
    const auto ticks = clock::now().time_since_epoch().count();
    return performance_ticks_to_ns(ticks, clock::period::den / clock::period::num);
}

} // namespace portix
