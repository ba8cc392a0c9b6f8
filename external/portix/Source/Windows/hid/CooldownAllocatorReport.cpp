/*
 * Sends a device host at most one overwrite event per interval. The flag and the time of the last
 * event are kept under one mutex, so concurrent reports from several buses share one interval.
 */
#include "Windows/hid/CooldownAllocatorReport.hpp"

#include <utility>

namespace portix {

CooldownAllocatorReport::CooldownAllocatorReport(std::shared_ptr<TimerClock> clock)
    : clock_(clock ? std::move(clock) : TimerClock::steady()) {}

CooldownAllocatorReport& CooldownAllocatorReport::process() {
    static CooldownAllocatorReport report;
    return report;
}

void CooldownAllocatorReport::report(const std::weak_ptr<IDeviceHost>& host,
                                     std::int64_t interval_ms) {
    std::lock_guard lock(report_mutex_);
    // True only for an empty reference. An expired one still shares an owner block, so it is not
    // equivalent here and leaves the interval running.
    const bool no_host = !host.owner_before(std::weak_ptr<IDeviceHost>()) &&
                         !std::weak_ptr<IDeviceHost>().owner_before(host);
    if (no_host) {
        reported_ = false;
        return;
    }
    const std::int64_t now = clock_->now_ns();
    if (reported_ && now - last_report_ns_ <= interval_ms * 1'000'000) {
        return;
    }
    // When the host is gone nothing is recorded, so the next report tries again.
    if (auto owner = host.lock()) {
        owner->sentry_event(3, 4, "Completed write overwrote overlapped buffer", false);
        reported_ = true;
        last_report_ns_ = now;
    }
}

} // namespace portix
