/*
 * One process-wide record of successful reset times, oldest first, gates further resets.
 */
#include "device/HardwareResetLimit.hpp"

namespace portix {

HardwareResetLimit& HardwareResetLimit::process() {
    static HardwareResetLimit limit;
    return limit;
}

void HardwareResetLimit::reset_if_allowed(std::int64_t now_ns, const std::function<bool()>& reset) {
    constexpr std::int64_t minute_ns = 60LL * 1'000'000'000;
    constexpr std::size_t max_resets = 3;
    std::lock_guard lock(times_mutex_);
    // Integer division counts whole minutes: an entry 299 s old gives 4 and stays, one 300 s old
    // gives 5 and is dropped.
    while (!times_.empty() && (now_ns - times_.front()) / minute_ns >= 5) {
        times_.pop_front();
    }
    if (times_.size() >= max_resets) {
        return;
    }
    if (reset()) {
        times_.push_back(now_ns);
    }
}

void HardwareResetLimit::clear() {
    std::lock_guard lock(times_mutex_);
    times_.clear();
}

} // namespace portix
