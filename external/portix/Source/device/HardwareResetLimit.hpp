#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace portix {

// Hardware resets are shared by every device of the process: at most three
// within any five minutes, so a device that keeps failing cannot keep
// resetting its bus.
class HardwareResetLimit {
public:
    static HardwareResetLimit& process();

    // Calls `reset` unless three resets were recorded within the five whole
    // minutes before `now_ns`; records `now_ns` when it reports success.
    void reset_if_allowed(std::int64_t now_ns, const std::function<bool()>& reset);

    // Forgets every recorded reset; test programs start each case clean.
    void clear();

private:
    std::mutex times_mutex_;
    std::deque<std::int64_t> times_; // guarded by times_mutex_
};

} // namespace portix
