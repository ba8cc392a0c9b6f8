#pragma once

#include "device/interfaces/TimerClock.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace portix {

// Reports write errors of one device after a delay, so that an error caused
// by a suspend or resume in the meantime is not reported. One worker serves
// every pending report, started at the first failure; a failure with an
// error that is already waiting or was already reported is dropped, so a
// burst of failures costs one entry per distinct error, never a thread each.
class WriteErrorReporter {
public:
    // `still_valid(power_count)` decides after the delay whether the error
    // is still worth reporting; `report(error)` sends it.
    WriteErrorReporter(std::shared_ptr<TimerClock> clock, std::int64_t delay_ms,
                       std::function<bool(unsigned power_count)> still_valid,
                       std::function<void(std::uint32_t error)> report);
    WriteErrorReporter(const WriteErrorReporter&) = delete;
    WriteErrorReporter& operator=(const WriteErrorReporter&) = delete;
    // Drops the reports still waiting for their delay and ends the worker.
    // A report the worker has already taken still goes out (if still valid):
    // the destructor waits for it, unless it runs within that report, and
    // then the worker ends as the report returns. No call of failed() may
    // overlap it.
    ~WriteErrorReporter();

    // A write failed with `error`; `power_count` was the bus's count when it was issued.
    void failed(std::uint32_t error, unsigned power_count);

    // Distinct errors waiting for their delay.
    std::size_t pending() const;
    // Workers started so far (at most one).
    int workers_started() const;

private:
    struct Entry {
        std::int64_t deadline;
        unsigned power_count;
    };
    // What the worker touches, held by the worker too: a report may let go
    // of the reporter's device (its last holder went in the report), which
    // destroys the reporter on the worker itself; the worker then finishes
    // on this state.
    struct State {
        State(std::shared_ptr<TimerClock> clock, std::int64_t delay_ms,
              std::function<bool(unsigned)> still_valid, std::function<void(std::uint32_t)> report);

        const std::shared_ptr<TimerClock> clock;
        const std::int64_t delay_ms;
        const std::function<bool(unsigned)> still_valid;
        const std::function<void(std::uint32_t)> report;

        // Guards every member below, and the reporter's worker_ against
        // concurrent failed() calls (the destructor, which none overlaps,
        // reads worker_ without it).
        mutable std::mutex reporter_mutex;
        std::condition_variable changed;
        std::map<std::uint32_t, Entry> pending;
        std::set<std::uint32_t> reported;
        bool stop = false;
        int workers_started = 0;
    };
    static void run(const std::shared_ptr<State>& state);

    const std::shared_ptr<State> state_;
    std::thread worker_;
};

} // namespace portix
