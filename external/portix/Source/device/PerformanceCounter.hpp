#pragma once

#include <cstdint>

namespace portix {

// Monotonic time in nanoseconds from the system's performance counter; the
// device stamps incoming reports with it and measures quiet periods.
std::int64_t performance_counter_ns();

// Converts counter ticks at `frequency` ticks per second to nanoseconds
// without overflowing 64 bits (ticks * 1e9 alone overflows after about 15
// minutes of uptime at a 10 MHz counter). A frequency of 0 or less gives 0.
std::int64_t performance_ticks_to_ns(std::int64_t ticks, std::int64_t frequency);

} // namespace portix
