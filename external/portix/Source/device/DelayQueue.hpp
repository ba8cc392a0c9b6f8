#pragma once

#include "core/future.hpp"
#include "core/job_queue.hpp"
#include "device/interfaces/TimerClock.hpp"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace portix {

// A named job queue whose jobs wait for a deadline on a clock, or until the
// queue is destroyed: then a waiting job fails with job_queue_stopped.
class DelayQueue {
public:
    explicit DelayQueue(std::string name, std::shared_ptr<TimerClock> clock = TimerClock::steady());
    DelayQueue(const DelayQueue&) = delete;
    DelayQueue& operator=(const DelayQueue&) = delete;
    // Wakes every waiting job (they fail) and joins the workers.
    ~DelayQueue();

    // Completes once the clock has reached `deadline_ns`.
    future<void> wait_until(std::int64_t deadline_ns, const char* name = "");
    const std::string& name() const { return name_; }
    TimerClock& clock() { return *clock_; }

private:
    const std::string name_;
    const std::shared_ptr<TimerClock> clock_;
    std::condition_variable wake_;
    std::mutex stop_mutex_; // guards stopped_; held by waiting jobs
    bool stopped_ = false;
    ::portix::job_queue queue_; // last: its workers go before the members they use
};

} // namespace portix
