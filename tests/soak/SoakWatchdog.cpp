/*
 * Runs one watcher thread that sleeps on a condition variable until the current cycle's deadline
 * and reports through on_hang_ at most once. begin_cycle, stage and the destructor change the
 * shared fields under stage_mutex_, and the watcher reads them under the same lock.
 */
#include "tests/soak/SoakWatchdog.hpp"

namespace ffbtest::soak {

SoakWatchdog::SoakWatchdog(std::chrono::milliseconds limit, OnHang on_hang)
    : limit_(limit), on_hang_(std::move(on_hang)), watcher_([this] { watch(); }) {}

SoakWatchdog::~SoakWatchdog() {
    {
        std::lock_guard lock(stage_mutex_);
        // Set under the lock so the watcher cannot test stop_ and then miss this notification
        // before it starts waiting.
        stop_ = true;
    }
    changed_.notify_all();
    watcher_.join();
}

void SoakWatchdog::begin_cycle(int cycle) {
    {
        std::lock_guard lock(stage_mutex_);
        cycle_ = cycle;
        stage_ = "starting";
        cycle_start_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
}

void SoakWatchdog::stage(std::string where) {
    std::lock_guard lock(stage_mutex_);
    stage_ = std::move(where);
}

std::string SoakWatchdog::where() const {
    std::unique_lock lock(stage_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return "unknown";
    }
    return "cycle " + std::to_string(cycle_) + ": " + stage_;
}

void SoakWatchdog::watch() {
    std::unique_lock lock(stage_mutex_);
    while (!stop_) {
        const auto deadline = cycle_start_ + limit_;
        if (changed_.wait_until(lock, deadline, [&] { return stop_; })) {
            return;
        }
        // The wait ran to the deadline computed before it began, and begin_cycle may have moved
        // cycle_start_ since then; in that case the loop computes a new deadline instead of
        // reporting.
        if (std::chrono::steady_clock::now() >= cycle_start_ + limit_) {
            const std::string where = "cycle " + std::to_string(cycle_) + ": " + stage_;
            // Released before the call, so that where() from on_hang_ gets the lock and the stage
            // instead of unknown.
            lock.unlock();
            on_hang_(where);
            return;
        }
    }
}

} // namespace ffbtest::soak
