/*
 * Supplies device timers, a timer clock and time from the library's steady clock and the
 * performance counter.
 */
#include "device/StandardDeviceHost.hpp"

#include "device/PerformanceCounter.hpp"
#include "device/Timer.hpp"

namespace portix {

std::shared_ptr<ITimer> StandardDeviceHost::create_timer(int id) {
    return Timer::create(id, timer_clock());
}

std::shared_ptr<TimerClock> StandardDeviceHost::timer_clock() {
    return TimerClock::steady();
}

std::int64_t StandardDeviceHost::now_ns() {
    return performance_counter_ns();
}

} // namespace portix
