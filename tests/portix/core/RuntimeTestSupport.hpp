#pragma once

#include "core/executor_error.hpp"
#include "core/future.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/common/Eventually.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ffbtest::core {

// Generous bound for waits on other threads; tests never assert on timing.
inline constexpr std::chrono::seconds patience = ffbtest::kWaitLimit;

using ffbtest::eventually;
using ffbtest::finishes_in_time;
using ffbtest::ready_in_time;

// A one-shot gate threads can wait on.
class gate {
public:
    // Notifies under the lock: a waiter may destroy the gate as soon as it
    // wakes, while the opening thread (perhaps a detached worker) returns.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, patience, [&] { return open_; });
    }
    bool is_open() {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// The what() of the failure a future holds ("" when it holds a value); a
// future still pending after kWaitLimit gives the text saying so.
template <class T>
std::string failure_text(portix::future<T> f) {
    try {
        ffbtest::get_in_time(f);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A job with an invoker whose work records that it ran and whose failures
// are captured, the way the library's own job bodies do it.
struct probe_job {
    std::shared_ptr<portix::job::invoker> invoker = std::make_shared<portix::job::invoker>();
    std::shared_ptr<std::string> outcome = std::make_shared<std::string>();

    portix::job make(std::function<void()> work, std::string name = "probe") {
        auto inv = invoker;
        auto out = outcome;
        return portix::job(
            [inv, out, work]() {
                try {
                    inv->call([&] {
                        work();
                        *out = "ran";
                    });
                } catch (const std::exception& e) {
                    *out = e.what();
                }
            },
            invoker, std::move(name));
    }
};

// True when `target` fails a job posted to it now with job_queue_stopped:
// the event by which tests see that a stop or a close has begun. A job it
// accepts runs nothing, on whatever thread.
inline bool refuses_jobs(portix::executor target) {
    auto invoker = std::make_shared<portix::job::invoker>();
    auto refused = std::make_shared<std::atomic<bool>>(false);
    target.post(portix::job(
        [invoker, refused] {
            try {
                invoker->call([] {});
            } catch (const portix::executor_error& e) {
                if (e.code == static_cast<int>(portix::executor_errc::job_queue_stopped)) {
                    refused->store(true);
                }
            }
        },
        invoker, "refusal probe"));
    return refused->load();
}

} // namespace ffbtest::core
