#include "device/Timer.hpp"

#include <system_error>

namespace portix {

std::shared_ptr<Timer> Timer::create(int id, std::shared_ptr<TimerClock> clock) {
    return std::make_shared<Timer>(Private{}, id, std::move(clock));
}

Timer::Timer(Private, int id, std::shared_ptr<TimerClock> clock)
    : id_(id), clock_(clock ? std::move(clock) : TimerClock::steady()) {}

Timer::~Timer() {
    if (countdown_thread_.joinable() && countdown_thread_.get_id() == std::this_thread::get_id()) {
        // Released by a subscriber on the countdown thread itself, after it
        // published: that thread touches nothing of the timer any more.
        countdown_thread_.detach();
        return;
    }
    cancel();
}

void Timer::refuse_own_countdown() const {
    // Checked before the control mutex: the countdown holds the wait mutex
    // while it publishes, and an owner arming meanwhile holds the control
    // mutex and waits for the wait mutex.
    if (countdown_id_.load() == std::this_thread::get_id()) {
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "Timer called from its own countdown");
    }
}

void Timer::start_if_idle(int milliseconds) {
    refuse_own_countdown();
    std::lock_guard control(control_mutex_);
    if (!waiting_.load()) {
        arm(milliseconds);
    }
}

bool Timer::start(int milliseconds) {
    refuse_own_countdown();
    std::lock_guard control(control_mutex_);
    arm(milliseconds);
    return true;
}

bool Timer::stop() {
    refuse_own_countdown();
    std::lock_guard control(control_mutex_);
    cancel();
    return true;
}

void Timer::cancel() {
    if (!countdown_thread_.joinable()) {
        return;
    }
    if (countdown_thread_.get_id() == std::this_thread::get_id()) {
        // A thread cannot wait for its own end.
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "Timer called from its own countdown");
    }
    {
        std::lock_guard lock(wait_mutex_);
        stop_flag_ = true;
    }
    wait_condition_.notify_all();
    countdown_thread_.join();
}

void Timer::arm(int milliseconds) {
    cancel();
    {
        std::lock_guard lock(wait_mutex_);
        stop_flag_ = false;
    }
    // Set before the thread runs, so start_if_idle right after an arming
    // sees the new countdown as waiting.
    waiting_.store(true);
    try {
        countdown_thread_ = std::thread([this, milliseconds] { countdown(milliseconds); });
    } catch (...) {
        waiting_.store(false);
        throw;
    }
}

void Timer::countdown(int milliseconds) {
    std::unique_lock lock(wait_mutex_);
    const std::int64_t deadline = deadline_after(clock_->now_ns(), milliseconds);
    bool fired = false;
    while (!stop_flag_) {
        if (clock_->now_ns() >= deadline) {
            fired = true;
            break;
        }
        clock_->wait_until(wait_condition_, lock, deadline);
    }
    waiting_.store(false);
    if (!fired) {
        return;
    }
    // Held while subscribers are told: a concurrent owner that releases the
    // timer meanwhile leaves its destruction to this thread, after the lock.
    std::shared_ptr<Timer> keep = weak_from_this().lock();
    const int id = id_;
    countdown_id_.store(std::this_thread::get_id());
    notify([id](IITimer::TimerEvent* subscriber) { subscriber->onTimerEvent(id); },
           "Timer::TimerEvent::onTimerEvent");
    countdown_id_.store(std::thread::id());
    lock.unlock();
    keep.reset(); // may destroy the timer; nothing of it is touched after this
}

} // namespace portix
