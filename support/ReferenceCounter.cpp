/*
 * Implements a mutex-guarded count whose decrement can fire a callback when it reaches zero.
 */
#include "support/ReferenceCounter.hpp"

#include <stdexcept>
#include <utility>

namespace Norv {

ReferenceCounter::ReferenceCounter(std::function<void()> zero_callback)
    : zero_callback_(std::move(zero_callback)) {}

// Only the source is locked, because the object being built is not yet visible to other threads.
// The source keeps its count but loses its callback.
ReferenceCounter::ReferenceCounter(ReferenceCounter&& other) noexcept {
    std::lock_guard other_lock(other.count_lock_);
    zero_callback_ = std::exchange(other.zero_callback_, nullptr);
    count_ = other.count_;
}

ReferenceCounter& ReferenceCounter::operator=(ReferenceCounter&& other) noexcept {
    if (this != &other) {
        // scoped_lock takes both mutexes without deadlock, even when two threads assign in
        // opposite directions.
        std::scoped_lock both(count_lock_, other.count_lock_);
        zero_callback_ = std::exchange(other.zero_callback_, nullptr);
        count_ = other.count_;
    }
    return *this;
}

std::uint64_t ReferenceCounter::increment() {
    std::lock_guard lock(count_lock_);
    return ++count_;
}

std::uint64_t ReferenceCounter::decrement() {
    std::lock_guard lock(count_lock_);
    if (count_ == 0) {
        throw std::runtime_error("ReferenceCounter is already at zero.");
    }
    const std::uint64_t now = --count_;
    changed_.notify_all();
    // The callback runs with the lock still held, after changed_ has been notified.
    if (now == 0 && zero_callback_) {
        zero_callback_();
    }
    return now;
}

} // namespace Norv
