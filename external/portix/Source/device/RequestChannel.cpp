/*
 * Tracks the outcome of frame writes and the waits of one transmission. watch_write attaches a
 * continuation that records a write's outcome in a WriteWatch under write_mutex_ and wakes
 * wait_for_write. When the write fails and wakes_reply_wait is set, it also sets write_failed_
 * under request_mutex_ and wakes the reply wait on response_condition_. stop sets write_stop_,
 * which ends every wait on write_mutex_ (write and back-off waits), and then stops the queue.
 * hold_frame_order counts waiting jobs through the deleter of a returned empty handle.
 */
#include "device/RequestChannel.hpp"

#include "core/LastError.hpp"
#include "core/immediate_executor.hpp"
#include "device/CurrentFailure.hpp"
#include "device/DeviceRequest.hpp"

namespace portix {

std::shared_ptr<RequestChannel::WriteWatch> RequestChannel::watch_write(future<void> write,
                                                                        bool wakes_reply_wait) {
    auto channel = shared_from_this();
    auto watch = std::make_shared<WriteWatch>();
    write.via(immediate_executor());
    write
        .then(
            [channel, watch, wakes_reply_wait](future<void> f) {
                // The outcome crosses threads as plain values: the exception
                // object itself stays with the thread that completed the write.
                bool failed = false;
                ErrorStatus status;
                try {
                    f.get();
                } catch (...) {
                    failed = true;
                    // The thread's own last error is saved, overwritten to turn the exception into
                    // a status, then restored, so the completing thread's last error is left as it
                    // was.
                    const ErrorStatus saved = last_error_status();
                    set_last_error_from_current_exception();
                    status = last_error_status();
                    saved.set_last_error();
                }
                {
                    std::lock_guard lock(channel->write_mutex_);
                    watch->failed = failed;
                    watch->status = std::move(status);
                    // settled_at lets the transmitter time a reply from the moment its writes were
                    // confirmed.
                    watch->settled_at = std::chrono::steady_clock::now();
                    watch->done = true;
                }
                channel->write_done_condition_.notify_all();
                // A success wakes nobody here: the reply that follows it does.
                if (failed && wakes_reply_wait) {
                    {
                        std::lock_guard lock(channel->request_mutex_);
                        channel->write_failed_ = true;
                    }
                    channel->response_condition_.notify_all();
                }
            },
            "write_complete")
        .ignore();
    return watch;
}

bool RequestChannel::wait_for_write(const std::shared_ptr<WriteWatch>& watch) {
    std::unique_lock lock(write_mutex_);
    write_done_condition_.wait(lock, [&] { return watch->done || write_stop_; });
    // Woken by stop before the write settled: reported as DeviceRemoved, not as the write's
    // outcome.
    if (!watch->done) {
        lock.unlock();
        set_last_error_code(ErrorCode::DeviceRemoved);
        return false;
    }
    const bool failed = watch->failed;
    // Copied under the lock; it becomes the last error only after unlocking.
    const ErrorStatus status = watch->status;
    lock.unlock();
    if (!failed) {
        return true;
    }
    status.set_last_error();
    return false;
}

void RequestChannel::back_off(std::chrono::milliseconds wait,
                              const std::function<bool()>& interrupted) {
    std::unique_lock lock(write_mutex_);
    back_off_condition_.wait_for(lock, wait, [&] { return interrupted() || write_stop_; });
}

void RequestChannel::wake_back_off() {
    // Taken once so that a back-off between its test and its wait sees the change.
    { std::lock_guard lock(write_mutex_); }
    back_off_condition_.notify_all();
}

void RequestChannel::stop() {
    {
        std::lock_guard lock(write_mutex_);
        write_stop_ = true;
    }
    back_off_condition_.notify_all();
    write_done_condition_.notify_all();
    queue_.stop();
}

std::shared_ptr<void> RequestChannel::hold_frame_order() {
    // Each call adds one; the count drops by one when the last copy of the returned handle is
    // destroyed.
    held_jobs_.fetch_add(1);
    // The channel outlives the device, so a job dropped after the device is
    // gone still releases its hold.
    return std::shared_ptr<void>(
        nullptr, [channel = shared_from_this()](void*) { channel->held_jobs_.fetch_sub(1); });
}

void RequestChannel::complete_once(const std::shared_ptr<DeviceRequest>& request) {
    if (!request->mark_completed()) {
        request->complete();
    }
}

} // namespace portix
