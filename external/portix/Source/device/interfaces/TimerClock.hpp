#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace portix {

// The time base of timers and delay queues: monotonic nanoseconds and a wait
// on a condition that ends when woken or when the deadline has come (it may
// also end earlier; callers re-check). Tests put a clock of their own here.
// The process's steady clock and deadline_after are the device core's
// (device/TimerClock.cpp); the interfaces only name the clock.
class TimerClock {
public:
    virtual ~TimerClock() = default;
    virtual std::int64_t now_ns() = 0;
    virtual void wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                            std::int64_t deadline_ns) = 0;

    // The steady clock of the process.
    static std::shared_ptr<TimerClock> steady();
};

// now + milliseconds as a deadline: zero or less is now, and a sum past the
// largest 64-bit value is clamped to it.
std::int64_t deadline_after(std::int64_t now_ns, std::int64_t milliseconds);

} // namespace portix
