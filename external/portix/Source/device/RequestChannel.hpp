#pragma once

#include "core/ErrorStatus.hpp"
#include "core/future.hpp"
#include "device/RequestQueue.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace portix {

class DeviceRequest;

// What the write thread shares with its device: the request queue and the
// waits of one transmission (a frame write, the back-off before a retry).
// The thread owns a share, so it never touches freed memory even when the
// device is released on it. Stopping wakes every wait.
class RequestChannel : public std::enable_shared_from_this<RequestChannel> {
public:
    RequestQueue& queue() { return queue_; }

    // Waits until `write` completes; false, with the failure as the thread's
    // last error, when it failed or the channel was stopped.
    bool wait_for_write(future<void> write);
    // Waits `wait` unless `interrupted` holds or the channel is stopped.
    void back_off(std::chrono::milliseconds wait, const std::function<bool()>& interrupted);
    // Makes a back-off re-test its interruption.
    void wake_back_off();
    // Stops the queue and every wait, for good.
    void stop();

    // Completes `request` unless that already happened. Needs only the
    // request, so the write thread can use it after the device is gone.
    static void complete_once(const std::shared_ptr<DeviceRequest>& request);

private:
    RequestQueue queue_;
    std::mutex write_mutex_; // guards write_stop_ and the outcome of every wait_for_write
    std::condition_variable write_done_condition_;
    std::condition_variable back_off_condition_;
    bool write_stop_ = false;
};

} // namespace portix
