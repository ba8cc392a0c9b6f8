#pragma once

// A mutex and a condition variable for the hand-offs a request makes between
// threads (the driver's queue, a device's request queue, the reply wait,
// future waits). In the Windows build they are the system's slim
// reader/writer lock and condition variable, which wait and wake in user mode
// as long as they can: std::mutex and std::condition_variable of the posix
// thread model wait on kernel semaphores and events, so every wake is a
// system call (under Wine a server round trip), and those wakes were most of
// the time a force took from the game to the wheel. Elsewhere they are
// std::mutex and std::condition_variable, which are that already.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace portix {

class slim_mutex {
public:
    slim_mutex() = default;
    slim_mutex(const slim_mutex&) = delete;
    slim_mutex& operator=(const slim_mutex&) = delete;

#if defined(_WIN32)
    void lock();
    bool try_lock();
    void unlock();

private:
    friend class slim_condition_variable;
    void* lock_ = nullptr; // an SRWLOCK; all zero is unlocked
#else
    void lock() {
        mutex_.lock();
    }
    bool try_lock() {
        return mutex_.try_lock();
    }
    void unlock() {
        mutex_.unlock();
    }

private:
    friend class slim_condition_variable;
    std::mutex mutex_;
#endif
};

// Waits with a std::unique_lock<slim_mutex>; deadlines are steady_clock's.
class slim_condition_variable {
public:
    using clock = std::chrono::steady_clock;

    slim_condition_variable() = default;
    slim_condition_variable(const slim_condition_variable&) = delete;
    slim_condition_variable& operator=(const slim_condition_variable&) = delete;

    void notify_one() noexcept;
    void notify_all() noexcept;

    void wait(std::unique_lock<slim_mutex>& lock);
    // May wake early (as any condition variable): callers test their condition.
    std::cv_status wait_until(std::unique_lock<slim_mutex>& lock, clock::time_point deadline);

    template <class Predicate>
    void wait(std::unique_lock<slim_mutex>& lock, Predicate ready) {
        while (!ready()) {
            wait(lock);
        }
    }
    template <class Predicate>
    bool wait_until(std::unique_lock<slim_mutex>& lock, clock::time_point deadline,
                    Predicate ready) {
        while (!ready()) {
            if (wait_until(lock, deadline) == std::cv_status::timeout) {
                return ready();
            }
        }
        return true;
    }
    template <class Rep, class Period, class Predicate>
    bool wait_for(std::unique_lock<slim_mutex>& lock,
                  const std::chrono::duration<Rep, Period>& timeout, Predicate ready) {
        return wait_until(lock, clock::now() + timeout, std::move(ready));
    }

private:
#if defined(_WIN32)
    void* condition_ = nullptr; // a CONDITION_VARIABLE; all zero is initialised
    // Threads inside a wait, counted under the waiters' mutex: a notify with
    // none skips the system call (most notifies find nobody waiting, and
    // under Wine each one takes a lock shared by the whole process). A
    // notifier changes what waiters test under that mutex first, so a waiter
    // either sees the change or is counted before the notifier looks.
    std::atomic<int> waiters_{0};
#else
    // Runs `wait` on the std::mutex under `lock`, which stays owned by `lock`.
    template <class Wait>
    auto on_inner(std::unique_lock<slim_mutex>& lock, Wait wait) {
        std::unique_lock<std::mutex> inner(lock.mutex()->mutex_, std::adopt_lock);
        struct Release {
            std::unique_lock<std::mutex>& inner;
            ~Release() { inner.release(); }
        } release{inner};
        return wait(inner);
    }

    std::condition_variable condition_;
#endif
};

#if !defined(_WIN32)
inline void slim_condition_variable::notify_one() noexcept {
    condition_.notify_one();
}
inline void slim_condition_variable::notify_all() noexcept {
    condition_.notify_all();
}
inline void slim_condition_variable::wait(std::unique_lock<slim_mutex>& lock) {
    on_inner(lock, [this](std::unique_lock<std::mutex>& inner) { condition_.wait(inner); });
}
inline std::cv_status slim_condition_variable::wait_until(std::unique_lock<slim_mutex>& lock,
                                                          clock::time_point deadline) {
    return on_inner(lock, [this, deadline](std::unique_lock<std::mutex>& inner) {
        return condition_.wait_until(inner, deadline);
    });
}
#endif

} // namespace portix
