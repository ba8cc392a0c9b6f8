// The calls the fakes of the driver thread's collaborators received, in
// order, each with the thread it came on.
#pragma once

#include "tests/common/Eventually.hpp"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::vxp {

class CallLog {
public:
    void add(std::string call) {
        std::lock_guard lock(calls_mutex_);
        calls_.push_back(std::move(call));
        threads_.push_back(GetCurrentThreadId());
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(calls_mutex_);
        return calls_;
    }
    std::vector<DWORD> threads() const {
        std::lock_guard lock(calls_mutex_);
        return threads_;
    }

private:
    mutable std::mutex calls_mutex_; // guards both lists
    std::vector<std::string> calls_;
    std::vector<DWORD> threads_;
};

// Holds a thread inside a call until the test lets it go.
class Gate {
public:
    // The holding thread.
    void hold() {
        std::unique_lock lock(gate_mutex_);
        entered_ = true;
        gate_signal_.notify_all();
        // At most kWaitLimit: a test that failed before letting go still ends.
        wait_within_limit(gate_signal_, lock, [this] { return released_; });
    }
    // Whether a thread came to be held, within kWaitLimit.
    bool wait_entered() {
        std::unique_lock lock(gate_mutex_);
        return wait_within_limit(gate_signal_, lock, [this] { return entered_; });
    }
    void release() {
        std::lock_guard lock(gate_mutex_);
        released_ = true;
        gate_signal_.notify_all();
    }

private:
    std::mutex gate_mutex_; // guards both flags
    std::condition_variable gate_signal_;
    bool entered_ = false;
    bool released_ = false;
};

} // namespace ffbtest::vxp
