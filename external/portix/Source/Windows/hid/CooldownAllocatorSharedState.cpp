/*
 * Keeps blocks released by the allocator in per-size FIFO queues, each with a byte copy and its
 * release time, all under one mutex. give_back parks a block at the back of its queue. take hands
 * out the front block once it has rested or its queue is over the limit, comparing it with its
 * copy first. The destructor frees whatever still rests.
 */
#include "Windows/hid/CooldownAllocatorSharedState.hpp"

#include <cstring>
#include <new>
#include <utility>

namespace portix {

CooldownAllocatorSharedState::CooldownAllocatorSharedState(std::function<void()> listener,
                                                           std::int64_t cooldown_us,
                                                           std::size_t block_limit,
                                                           std::shared_ptr<TimerClock> clock)
    : listener_(std::move(listener)), cooldown_ns_(cooldown_us * 1000), block_limit_(block_limit),
      clock_(clock ? std::move(clock) : TimerClock::steady()) {}

// Only parked blocks are freed here; blocks already handed out belong to their users.
CooldownAllocatorSharedState::~CooldownAllocatorSharedState() {
    for (auto& [bytes, queue] : resting_) {
        for (auto& resting : queue) {
            ::operator delete(resting.block);
        }
    }
}

void* CooldownAllocatorSharedState::take(std::size_t bytes) {
    std::lock_guard lock(resting_mutex_);
    auto found = resting_.find(bytes);
    if (found == resting_.end() || found->second.empty()) {
        return nullptr;
    }
    auto& queue = found->second;
    const Resting& oldest = queue.front();
    // A queue over the limit gives up its oldest block early: with a limit of 4 and five 64-byte
    // blocks resting, take(64) returns the front one even if it rested only a moment.
    const bool rested = clock_->now_ns() - oldest.released_ns > cooldown_ns_;
    if (!rested && queue.size() <= block_limit_) {
        return nullptr;
    }
    void* block = oldest.block;
    const bool overwritten = std::memcmp(block, oldest.snapshot.data(), bytes) != 0;
    queue.pop_front();
    // The lock is still held here, so a listener that calls back into this state would deadlock.
    if (overwritten && listener_) {
        listener_();
    }
    return block;
}

void CooldownAllocatorSharedState::give_back(void* block, std::size_t bytes) noexcept {
    try {
        const auto* first = static_cast<const unsigned char*>(block);
        // The copy and the clock read happen before locking, which keeps the locked part short.
        Resting resting{block, std::vector<unsigned char>(first, first + bytes), clock_->now_ns()};
        std::lock_guard lock(resting_mutex_);
        resting_[bytes].push_back(std::move(resting));
    } catch (...) {
        // No room to park it: the block is kept from the system rather than
        // freed, since a late completion may still write into it.
    }
}

std::size_t CooldownAllocatorSharedState::resting_count() const {
    std::lock_guard lock(resting_mutex_);
    std::size_t count = 0;
    for (const auto& [bytes, queue] : resting_) {
        count += queue.size();
    }
    return count;
}

} // namespace portix
