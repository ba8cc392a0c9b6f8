/*
 * Reads the Windows performance counter and its frequency; if either query fails, the result is 0.
 */
#include "device/PerformanceCounter.hpp"

#include <windows.h>

namespace portix {

std::int64_t performance_counter_ns() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&now)) {
        return 0;
    }
    return performance_ticks_to_ns(now.QuadPart, frequency.QuadPart);
}

} // namespace portix
