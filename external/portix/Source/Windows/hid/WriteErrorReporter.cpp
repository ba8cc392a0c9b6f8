/*
 * Implements the delayed write-error reporter. failed() files each new error with a deadline under
 * the state's mutex, and starts the one worker on first use. run() repeatedly waits for the
 * earliest deadline, then releases the lock to ask still_valid and send the report. The worker
 * holds its own reference to State, so the reporter can be destroyed from any thread, including
 * the worker's own.
 */
#include "Windows/hid/WriteErrorReporter.hpp"

#include <limits>

namespace portix {

WriteErrorReporter::State::State(std::shared_ptr<TimerClock> clock, std::int64_t delay_ms,
                                 std::function<bool(unsigned)> still_valid,
                                 std::function<void(std::uint32_t)> report)
    : clock(clock ? std::move(clock) : TimerClock::steady()), delay_ms(delay_ms),
      still_valid(std::move(still_valid)), report(std::move(report)) {}

WriteErrorReporter::WriteErrorReporter(std::shared_ptr<TimerClock> clock, std::int64_t delay_ms,
                                       std::function<bool(unsigned)> still_valid,
                                       std::function<void(std::uint32_t)> report)
    : state_(std::make_shared<State>(std::move(clock), delay_ms, std::move(still_valid),
                                     std::move(report))) {}

WriteErrorReporter::~WriteErrorReporter() {
    {
        std::lock_guard lock(state_->reporter_mutex);
        state_->stop = true;
        // With the entries gone and stop set under the lock, the woken worker takes nothing more;
        // an entry it took earlier is past this point.
        state_->pending.clear();
    }
    state_->changed.notify_all();
    if (!worker_.joinable()) {
        return;
    }
    if (worker_.get_id() == std::this_thread::get_id()) {
        // Destroyed from within a report: the worker sees the stop when the
        // report returns and ends on the state it holds.
        worker_.detach();
    } else {
        worker_.join();
    }
}

void WriteErrorReporter::failed(std::uint32_t error, unsigned power_count) {
    State& state = *state_;
    std::lock_guard lock(state.reporter_mutex);
    // Only a sent error lands in `reported`, so each error goes out at most once per reporter.
    if (state.stop || state.reported.count(error) != 0 || state.pending.count(error) != 0) {
        return;
    }
    state.pending[error] =
        Entry{deadline_after(state.clock->now_ns(), state.delay_ms), power_count};
    // worker_ is tested and set only here under the lock, so concurrent failures start one thread
    // at most, and that thread runs until stop.
    if (!worker_.joinable()) {
        ++state.workers_started;
        // The lambda copies the shared_ptr, which keeps State alive for the worker after the
        // reporter is gone.
        worker_ = std::thread([held = state_] { run(held); });
    }
    // Wakes a worker that is idle on an empty map or waiting for a later deadline, so it rescans
    // and sees the new entry.
    state.changed.notify_all();
}

std::size_t WriteErrorReporter::pending() const {
    std::lock_guard lock(state_->reporter_mutex);
    return state_->pending.size();
}

int WriteErrorReporter::workers_started() const {
    std::lock_guard lock(state_->reporter_mutex);
    return state_->workers_started;
}

void WriteErrorReporter::run(const std::shared_ptr<State>& held) {
    State& state = *held;
    std::unique_lock lock(state.reporter_mutex);
    while (!state.stop) {
        if (state.pending.empty()) {
            state.changed.wait(lock);
            continue;
        }
        // The map is ordered by error, not by deadline, so the earliest deadline needs a scan:
        // with {5: 300, 7: 200} it picks error 7.
        auto next = state.pending.begin();
        for (auto it = state.pending.begin(); it != state.pending.end(); ++it) {
            if (it->second.deadline < next->second.deadline) {
                next = it;
            }
        }
        if (state.clock->now_ns() < next->second.deadline) {
            // A wait rather than a sleep, so a new earlier entry or the stop wakes the worker
            // early; every wake loops back and rechecks.
            state.clock->wait_until(state.changed, lock, next->second.deadline);
            continue;
        }
        const std::uint32_t error = next->first;
        const unsigned power_count = next->second.power_count;
        state.pending.erase(next);
        // Released around still_valid and report, so both can call back into the reporter or drop
        // its last holder without deadlocking on this mutex.
        lock.unlock();
        const bool send = state.still_valid && state.still_valid(power_count);
        if (send && state.report) {
            state.report(error);
        }
        lock.lock();
        // An error judged no longer valid is not remembered, so a later failure with that error
        // can queue it again.
        if (send) {
            state.reported.insert(error);
        }
    }
}

} // namespace portix
