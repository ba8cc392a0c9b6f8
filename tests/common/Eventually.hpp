// Bounded waits for tests: whatever a test waits for, it waits at most
// kWaitLimit, then fails by name instead of hanging the program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace ffbtest {

// Generous, so that a loaded machine never reaches it; tests never assert on
// timing.
inline constexpr std::chrono::seconds kWaitLimit{20};
// The same in milliseconds, for the system's waits that take a count of them.
inline constexpr unsigned long kWaitLimitMs = 1000ul * kWaitLimit.count();

// Polls `condition` until it holds; false after kWaitLimit.
inline bool eventually(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + kWaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits on `changed` (with `lock` held) until `condition` holds; false after
// kWaitLimit.
template <class Condition>
bool wait_within_limit(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                       Condition condition) {
    return changed.wait_for(lock, kWaitLimit, std::move(condition));
}

// Polls a future of the library (anything with is_ready()) until it is ready;
// false after kWaitLimit.
template <class Future>
bool ready_in_time(const Future& future) {
    return eventually([&] { return future.is_ready(); });
}

// The outcome of a library future (anything with is_ready() and get()),
// waited for at most kWaitLimit; past that it throws, which gtest reports as
// a failure of the test.
template <class Future>
decltype(auto) get_in_time(Future&& future) {
    if (!ready_in_time(future)) {
        throw std::runtime_error("a future did not complete within " +
                                 std::to_string(kWaitLimit.count()) + " s");
    }
    return future.get();
}

// Runs `body` on a thread of its own and tells whether it returned within
// kWaitLimit. A thread that has not is left behind, detached: `body` must own
// (share) everything it uses.
inline bool finishes_in_time(std::function<void()> body) {
    auto done = std::make_shared<std::promise<void>>();
    auto returned = done->get_future();
    std::thread runner([body = std::move(body), done] {
        body();
        done->set_value();
    });
    if (returned.wait_for(kWaitLimit) == std::future_status::ready) {
        runner.join();
        return true;
    }
    runner.detach();
    return false;
}

} // namespace ffbtest
