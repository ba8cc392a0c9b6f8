#pragma once

#include "device/interfaces/TimerClock.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace portix {

// The resting place of blocks that overlapped writes used. A block given back
// rests for a cooldown before it is handed out again, so that a completion
// the system delivers late writes into memory nobody else uses yet; a block
// whose bytes changed while it rested is reported to the listener when it
// leaves. Blocks go back to the system only when the state itself goes, and
// every allocator and block keeps the state alive.
class CooldownAllocatorSharedState {
public:
    // `listener` (may be empty) hears of a block written after its release;
    // a block rests `cooldown_us`, or less once more than `block_limit`
    // blocks of its size rest.
    CooldownAllocatorSharedState(std::function<void()> listener, std::int64_t cooldown_us,
                                 std::size_t block_limit,
                                 std::shared_ptr<TimerClock> clock = TimerClock::steady());
    CooldownAllocatorSharedState(const CooldownAllocatorSharedState&) = delete;
    CooldownAllocatorSharedState& operator=(const CooldownAllocatorSharedState&) = delete;
    ~CooldownAllocatorSharedState();

    // A rested block of `bytes`, or null: then the caller makes a fresh one.
    void* take(std::size_t bytes);
    // Parks a block of `bytes` with a copy of its current contents.
    void give_back(void* block, std::size_t bytes) noexcept;

    // Blocks resting now, of every size.
    std::size_t resting_count() const;

private:
    struct Resting {
        void* block;
        std::vector<unsigned char> snapshot;
        std::int64_t released_ns;
    };

    const std::function<void()> listener_;
    const std::int64_t cooldown_ns_;
    const std::size_t block_limit_;
    const std::shared_ptr<TimerClock> clock_;
    // Guards resting_; held while the listener runs.
    mutable std::mutex resting_mutex_;
    std::map<std::size_t, std::deque<Resting>> resting_;
};

} // namespace portix
