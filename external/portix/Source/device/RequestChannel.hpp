#pragma once

#include "core/ErrorStatus.hpp"
#include "core/future.hpp"
#include "core/slim_mutex.hpp"
#include "device/RequestQueue.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace portix {

class DeviceRequest;

// What the write thread shares with its device: the request queue and the
// waits of one transmission (a frame write, the reply, the back-off before a
// retry). The thread owns a share, so it never touches freed memory even when
// the device is released on it; a frame write that settles after the device
// is gone still finds the locks it takes here. Stopping wakes every wait.
class RequestChannel : public std::enable_shared_from_this<RequestChannel> {
public:
    // The outcome of one frame write, once the transport has settled it.
    struct WriteWatch {
        bool done = false;
        bool failed = false;
        ErrorStatus status;
        std::chrono::steady_clock::time_point settled_at;
    };

    RequestQueue& queue() { return queue_; }

    // The lock of the transmission in flight and the condition its reply wait
    // sleeps on (the transmitter's request mutex and response condition).
    slim_mutex& request_mutex() { return request_mutex_; }
    slim_condition_variable& response_condition() { return response_condition_; }

    // Watches `write` from now on. With `wakes_reply_wait`, a failure also
    // marks the transmission (write_failed_locked) and wakes its reply wait,
    // which has no reply to wait for any more.
    std::shared_ptr<WriteWatch> watch_write(future<void> write, bool wakes_reply_wait);
    // Waits until the watched write settles; false, with the failure as the
    // thread's last error, when it failed or the channel was stopped.
    bool wait_for_write(const std::shared_ptr<WriteWatch>& watch);
    bool wait_for_write(future<void> write) {
        return wait_for_write(watch_write(std::move(write), false));
    }
    // Under request_mutex(): whether a watched write of the transmission
    // failed, and the reset at the start of each transmission.
    bool write_failed_locked() const { return write_failed_; }
    void clear_write_failed_locked() { write_failed_ = false; }
    // Waits `wait` unless `interrupted` holds or the channel is stopped.
    void back_off(std::chrono::milliseconds wait, const std::function<bool()>& interrupted);
    // Makes a back-off re-test its interruption.
    void wake_back_off();
    // Stops the queue and every wait, for good.
    void stop();

    // Completes `request` unless that already happened. Needs only the
    // request, so the write thread can use it after the device is gone.
    static void complete_once(const std::shared_ptr<DeviceRequest>& request);

    // A transport job of the device (a frame write, a hardware reset, closing
    // the handles) waiting on the device's job queue: the device's later
    // frames must not overtake it. Counted until the returned hold is released
    // (when the job has run, or is dropped without running).
    std::shared_ptr<void> hold_frame_order();
    // Whether such a job is still waiting.
    bool frame_order_held() const { return held_jobs_.load() != 0; }

private:
    RequestQueue queue_;
    std::atomic<int> held_jobs_{0};
    slim_mutex request_mutex_; // guards write_failed_ (and the transmitter's transmission)
    slim_condition_variable response_condition_;
    bool write_failed_ = false;
    slim_mutex write_mutex_; // guards write_stop_ and every WriteWatch
    slim_condition_variable write_done_condition_;
    slim_condition_variable back_off_condition_;
    bool write_stop_ = false;
};

} // namespace portix
