#include "device/interfaces/TimerClock.hpp"

#include <chrono>
#include <limits>

namespace portix {
namespace {

class SteadyClock final : public TimerClock {
public:
    std::int64_t now_ns() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                    std::int64_t deadline_ns) override {
        // A relative wait of at most an hour: the library converts an absolute
        // steady deadline to its own clock by adding, which overflows for
        // deadlines near the largest value. Callers loop anyway.
        constexpr std::int64_t kLongestWaitNs = 3600LL * 1'000'000'000LL;
        std::int64_t remaining = deadline_ns - now_ns();
        if (remaining <= 0) {
            return;
        }
        condition.wait_for(lock, std::chrono::nanoseconds(std::min(remaining, kLongestWaitNs)));
    }
};

} // namespace

std::shared_ptr<TimerClock> TimerClock::steady() {
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

std::int64_t deadline_after(std::int64_t now_ns, std::int64_t milliseconds) {
    if (milliseconds <= 0) {
        return now_ns;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (milliseconds > kMax / 1'000'000) {
        return kMax;
    }
    const std::int64_t span = milliseconds * 1'000'000;
    return now_ns > kMax - span ? kMax : now_ns + span;
}

} // namespace portix
