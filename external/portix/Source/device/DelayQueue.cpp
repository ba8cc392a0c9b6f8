/*
 * Runs waits for a clock deadline as jobs on a one-worker job_queue. Each waiting job sleeps on
 * wake_ under stop_mutex_, which the destructor uses to end the waits early.
 */
#include "device/DelayQueue.hpp"

#include "core/executor_error.hpp"

namespace portix {

DelayQueue::DelayQueue(std::string name, std::shared_ptr<TimerClock> clock)
    : name_(std::move(name)), clock_(clock ? std::move(clock) : TimerClock::steady()),
      queue_(name_, 0, 0, 1) {}

DelayQueue::~DelayQueue() {
    {
        std::lock_guard lock(stop_mutex_);
        // stopped_ is set under the lock before the notify, so a job between its check and its
        // wait cannot miss the wake.
        stopped_ = true;
    }
    wake_.notify_all();
    // The queue is stopped after the wake, so the worker it stops is not left sleeping until the
    // deadline.
    queue_.stop();
}

future<void> DelayQueue::wait_until(std::int64_t deadline_ns, const char* name) {
    return queue_.async(
        [this, deadline_ns] {
            std::unique_lock lock(stop_mutex_);
            // The loop absorbs spurious or early wakes and rechecks both the stop flag and the
            // clock.
            while (!stopped_ && clock_->now_ns() < deadline_ns) {
                clock_->wait_until(wake_, lock, deadline_ns);
            }
            if (stopped_) {
                // A stopped wait fails its future instead of completing it, so callers can tell a
                // stop from a reached deadline.
                throw executor_error(executor_errc::job_queue_stopped);
            }
        },
        name);
}

} // namespace portix
