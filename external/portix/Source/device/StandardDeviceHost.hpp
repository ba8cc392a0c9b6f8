#pragma once

#include "device/interfaces/IDeviceHost.hpp"

#include <cstdint>
#include <memory>

namespace portix {

// A device host on the library's own timers and clocks: its device timers are
// library timers counting on timer_clock(), which is the process's steady
// clock, and its time is the system's performance counter. A host that wants
// other timers or another time overrides the member in question.
class StandardDeviceHost : public IDeviceHost {
public:
    std::shared_ptr<ITimer> create_timer(int id) override;
    std::shared_ptr<TimerClock> timer_clock() override;
    std::int64_t now_ns() override;
};

} // namespace portix
