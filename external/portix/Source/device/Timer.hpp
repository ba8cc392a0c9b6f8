#pragma once

#include "device/interfaces/ITimer.hpp"
#include "device/interfaces/TimerClock.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace portix {

// The library's one-shot timer. Every arming runs a countdown thread of its
// own; the event goes to each subscriber as a job on its executor.
class Timer : public ITimer, public std::enable_shared_from_this<Timer> {
    struct Private {};

public:
    static std::shared_ptr<Timer> create(int id,
                                         std::shared_ptr<TimerClock> clock = TimerClock::steady());
    Timer(Private, int id, std::shared_ptr<TimerClock> clock);
    ~Timer() override;

    // Arms the timer unless a countdown is waiting; that one keeps its deadline.
    void start_if_idle(int milliseconds) override;
    // Cancels a running countdown without an event and begins a new one.
    bool start(int milliseconds) override;
    // Cancels a waiting countdown without an event; returns once its thread ended.
    bool stop() override;

    int id() const { return id_; }

private:
    // Throws instead of waiting when called by a subscriber on the countdown.
    void refuse_own_countdown() const;
    void arm(int milliseconds);
    void cancel();
    void countdown(int milliseconds);

    std::thread countdown_thread_;
    bool stop_flag_ = false; // guarded by wait_mutex_
    std::condition_variable wait_condition_;
    // Guards stop_flag_; held by the countdown while it waits and publishes.
    std::mutex wait_mutex_;
    std::mutex control_mutex_; // serialises start_if_idle, start and stop
    std::atomic<bool> waiting_{false};
    // The countdown thread while it publishes; empty otherwise.
    std::atomic<std::thread::id> countdown_id_{};
    const int id_;
    const std::shared_ptr<TimerClock> clock_;
};

} // namespace portix
