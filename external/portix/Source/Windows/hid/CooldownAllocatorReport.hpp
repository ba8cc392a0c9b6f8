#pragma once

#include "device/interfaces/IDeviceHost.hpp"
#include "device/interfaces/TimerClock.hpp"

#include <cstdint>
#include <memory>
#include <mutex>

namespace portix {

// Tells the device host, at most once per interval, that a completed write
// overwrote an overlapped buffer after its release: the listener of the HID
// buses' cooldown state.
class CooldownAllocatorReport {
public:
    explicit CooldownAllocatorReport(std::shared_ptr<TimerClock> clock = TimerClock::steady());

    // The one every HID bus of the process shares: once a day in the process.
    static CooldownAllocatorReport& process();

    // Without any host (an empty reference) the interval starts afresh.
    void report(const std::weak_ptr<IDeviceHost>& host, std::int64_t interval_ms);

private:
    const std::shared_ptr<TimerClock> clock_;
    std::mutex report_mutex_; // guards the two fields below
    bool reported_ = false;
    std::int64_t last_report_ns_ = 0;
};

} // namespace portix
