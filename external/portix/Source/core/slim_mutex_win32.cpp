/*
 * Implements slim_mutex and slim_condition_variable on Windows SRW locks and condition variables,
 * each kept in one pointer-sized member that is reinterpreted in place. The mutex methods map one
 * to one onto exclusive SRW acquire, try-acquire and release. The condition variable counts its
 * waiters in an atomic around each sleep, so a notify with nobody waiting skips the wake call. A
 * wait sleeps on the SRW lock inside the unique_lock's slim_mutex, so the caller must hold that
 * lock.
 */
#include "core/slim_mutex.hpp"

#include <windows.h>

namespace portix {

// The in-place reinterpretation done by srw() and condition() is only valid because both Windows
// objects fit in exactly one void*.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

namespace {

PSRWLOCK srw(void*& storage) {
    return reinterpret_cast<PSRWLOCK>(&storage);
}

PCONDITION_VARIABLE condition(void*& storage) {
    return reinterpret_cast<PCONDITION_VARIABLE>(&storage);
}

} // namespace

void slim_mutex::lock() {
    AcquireSRWLockExclusive(srw(lock_));
}

bool slim_mutex::try_lock() {
    return TryAcquireSRWLockExclusive(srw(lock_)) != 0;
}

void slim_mutex::unlock() {
    ReleaseSRWLockExclusive(srw(lock_));
}

void slim_condition_variable::notify_one() noexcept {
    // waiters_ is raised only by wait and wait_until, so this skips the system call while no
    // thread is inside either of them.
    if (waiters_.load() == 0) {
        return;
    }
    WakeConditionVariable(condition(condition_));
}

void slim_condition_variable::notify_all() noexcept {
    if (waiters_.load() == 0) {
        return;
    }
    WakeAllConditionVariable(condition(condition_));
}

void slim_condition_variable::wait(std::unique_lock<slim_mutex>& lock) {
    waiters_.fetch_add(1);
    // Flags 0 means exclusive mode, which matches lock(). The SRW lock is released for the sleep
    // and reacquired before the call returns.
    SleepConditionVariableSRW(condition(condition_), srw(lock.mutex()->lock_), INFINITE, 0);
    waiters_.fetch_sub(1);
}

std::cv_status slim_condition_variable::wait_until(std::unique_lock<slim_mutex>& lock,
                                                   clock::time_point deadline) {
    const auto now = clock::now();
    if (now >= deadline) {
        return std::cv_status::timeout;
    }
    // Rounded up, so that a wake at the timeout finds the deadline passed.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    // INFINITE would mean no timeout at all, so a longer wait is capped at INFINITE - 1 ms. For
    // example, a deadline 2.3 ms away gives ceil 3 ms.
    const DWORD timeout =
        ms < static_cast<long long>(INFINITE) ? static_cast<DWORD>(ms) : INFINITE - 1;
    waiters_.fetch_add(1);
    SleepConditionVariableSRW(condition(condition_), srw(lock.mutex()->lock_), timeout, 0);
    waiters_.fetch_sub(1);
    // The status is judged by the clock after waking, so a spurious or early wake before the
    // deadline reports no_timeout.
    return clock::now() >= deadline ? std::cv_status::timeout : std::cv_status::no_timeout;
}

} // namespace portix
