#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace portix {

// The software id our requests carry, and the move to another one when a
// different program on this machine turns out to use it: the id seen least
// recently in replies (never-seen ids first, ties to the higher id).
class SoftwareId {
public:
    explicit SoftwareId(int initial) : current_(initial) {}

    int current() const { return current_.load(); }
    // A reply with `software_id` was seen.
    void note_use(int software_id);
    void flag_conflict() { conflict_.store(true); }
    bool conflict() const { return conflict_.load(); }
    void clear_conflict() { conflict_.store(false); }
    // After a conflict, moves to the least recently seen id; the id to use.
    int choose();

private:
    std::atomic<int> current_;
    std::atomic<bool> conflict_{false};
    std::mutex usage_mutex_; // guards the usage stamps
    std::array<std::uint32_t, 16> usage_stamps_{};
    std::uint32_t usage_counter_ = 0;
};

} // namespace portix
