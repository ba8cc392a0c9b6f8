// A clock that stands still until the test moves it. Waiters poll it briefly,
// so moving the clock needs no wake-up of their conditions; it records every
// deadline a waiter asked for, so a test can wait until a countdown waits.
#pragma once

#include "device/interfaces/TimerClock.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ffbtest {

class FakeTimerClock : public portix::TimerClock {
public:
    std::int64_t now_ns() override { return now_.load(); }

    void wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                    std::int64_t deadline_ns) override {
        {
            std::lock_guard record(record_mutex_);
            deadlines_.push_back(deadline_ns);
        }
        condition.wait_for(lock, std::chrono::milliseconds(1));
    }

    void set_ms(std::int64_t ms) { now_.store(ms * 1'000'000); }
    void set_ns(std::int64_t ns) { now_.store(ns); }
    void advance_ms(std::int64_t ms) { now_.fetch_add(ms * 1'000'000); }

    // Waits (up to ten seconds) until some waiter asked for `deadline_ns`.
    bool wait_for_waiter(std::int64_t deadline_ns) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up) {
            {
                std::lock_guard record(record_mutex_);
                if (std::find(deadlines_.begin(), deadlines_.end(), deadline_ns) !=
                    deadlines_.end()) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::vector<std::int64_t> deadlines() const {
        std::lock_guard record(record_mutex_);
        return deadlines_;
    }

private:
    std::atomic<std::int64_t> now_{0};
    mutable std::mutex record_mutex_; // guards deadlines_
    std::vector<std::int64_t> deadlines_;
};

} // namespace ffbtest
