#include "Windows/hid/WriteErrorReporter.hpp"

#include <limits>

namespace portix {

WriteErrorReporter::WriteErrorReporter(std::shared_ptr<TimerClock> clock, std::int64_t delay_ms,
                                       std::function<bool(unsigned)> still_valid,
                                       std::function<void(std::uint32_t)> report)
    : clock_(clock ? std::move(clock) : TimerClock::steady()), delay_ms_(delay_ms),
      still_valid_(std::move(still_valid)), report_(std::move(report)) {}

WriteErrorReporter::~WriteErrorReporter() {
    {
        std::lock_guard lock(reporter_mutex_);
        stop_ = true;
        pending_.clear();
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void WriteErrorReporter::failed(std::uint32_t error, unsigned power_count) {
    std::lock_guard lock(reporter_mutex_);
    if (stop_ || reported_.count(error) != 0 || pending_.count(error) != 0) {
        return;
    }
    pending_[error] = Entry{deadline_after(clock_->now_ns(), delay_ms_), power_count};
    if (!worker_.joinable()) {
        ++workers_started_;
        worker_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

std::size_t WriteErrorReporter::pending() const {
    std::lock_guard lock(reporter_mutex_);
    return pending_.size();
}

int WriteErrorReporter::workers_started() const {
    std::lock_guard lock(reporter_mutex_);
    return workers_started_;
}

void WriteErrorReporter::run() {
    std::unique_lock lock(reporter_mutex_);
    while (!stop_) {
        if (pending_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto next = pending_.begin();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->second.deadline < next->second.deadline) {
                next = it;
            }
        }
        if (clock_->now_ns() < next->second.deadline) {
            clock_->wait_until(changed_, lock, next->second.deadline);
            continue;
        }
        const std::uint32_t error = next->first;
        const unsigned power_count = next->second.power_count;
        pending_.erase(next);
        lock.unlock();
        const bool send = still_valid_ && still_valid_(power_count);
        if (send && report_) {
            report_(error);
        }
        lock.lock();
        if (send) {
            reported_.insert(error);
        }
    }
}

} // namespace portix
