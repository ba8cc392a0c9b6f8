#include "device/RequestChannel.hpp"

#include "core/LastError.hpp"
#include "core/immediate_executor.hpp"
#include "device/CurrentFailure.hpp"
#include "device/DeviceRequest.hpp"

namespace portix {

namespace {

// One outstanding frame write and the flag its completion sets.
struct WriteWait {
    bool done = false;
    bool failed = false;
    ErrorStatus status;
};

} // namespace

bool RequestChannel::wait_for_write(future<void> write) {
    auto channel = shared_from_this();
    auto wait = std::make_shared<WriteWait>();
    write.via(immediate_executor());
    write
        .then(
            [channel, wait](future<void> f) {
                // The outcome crosses threads as plain values: the exception
                // object itself stays with the thread that completed the write.
                bool failed = false;
                ErrorStatus status;
                try {
                    f.get();
                } catch (...) {
                    failed = true;
                    const ErrorStatus saved = last_error_status();
                    set_last_error_from_current_exception();
                    status = last_error_status();
                    saved.set_last_error();
                }
                {
                    std::lock_guard lock(channel->write_mutex_);
                    wait->failed = failed;
                    wait->status = std::move(status);
                    wait->done = true;
                }
                channel->write_done_condition_.notify_all();
            },
            "write_complete")
        .ignore();
    std::unique_lock lock(write_mutex_);
    write_done_condition_.wait(lock, [&] { return wait->done || write_stop_; });
    if (!wait->done) {
        lock.unlock();
        set_last_error_code(ErrorCode::DeviceRemoved);
        return false;
    }
    const bool failed = wait->failed;
    const ErrorStatus status = wait->status;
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

void RequestChannel::complete_once(const std::shared_ptr<DeviceRequest>& request) {
    if (!request->mark_completed()) {
        request->complete();
    }
}

} // namespace portix
