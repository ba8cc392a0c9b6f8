#pragma once

#include "core/executor.hpp"
#include "core/future_debug.hpp"
#include "core/future_error.hpp"
#include "core/job.hpp"
#include "core/slim_mutex.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace portix {

// The value-less part of every future's shared state: readiness, the stored
// failure, waiting continuations, the blocking-wait condition and the
// bookkeeping of the debug checks. Owned jointly by its promise, its handles,
// pending continuations and states that keep it as their delegate.
class future_shared_state_void {
public:
    // A continuation waiting for the state. post hands the continuation's
    // job to its executor; the state calls it once, never under its lock.
    class pending_callback {
    public:
        virtual ~pending_callback() = default;
        virtual void post() = 0;
    };

    future_shared_state_void() = default;
    future_shared_state_void(const future_shared_state_void&) = delete;
    future_shared_state_void& operator=(const future_shared_state_void&) = delete;
    virtual ~future_shared_state_void();

    // Runs `function` as the job `name` on `executor` (the "portix
    // threadpool" when empty) once the state is ready, at once when it is.
    // With has_weakref the job runs only while `weakref` can be locked.
    void add_callback(std::function<void()> function, std::shared_ptr<job::invoker> invoker,
                      std::string name, executor executor, bool has_weakref,
                      std::weak_ptr<void> weakref);
    // The same for a continuation that brings its own job: it has chosen
    // its executor (continuation_executor) and installed its guard
    // (guard_with_weakref) already.
    void add_callback(std::shared_ptr<pending_callback> callback, const char* name);

    // The executor a continuation runs on: `e`, or the "portix threadpool"
    // when `e` is empty.
    static executor continuation_executor(executor e);
    // Installs in `invoker`, around what it holds, the "future_weakref"
    // guard: the work runs only while `weakref` can be locked, and keeps
    // its object alive while it runs.
    static void guard_with_weakref(job::invoker& invoker, std::weak_ptr<void> weakref);

    // Completes the state; promise_already_satisfied when it is ready.
    void make_ready();
    // Stores the failure and completes the state.
    void set_exception(std::exception_ptr e);
    void wait();
    // wait, mark observed, rethrow a stored failure.
    void get();
    void ignore();

    void add_future();
    void remove_future() noexcept;
    void set_delegate(std::shared_ptr<future_shared_state_void> state);

    void require_executor(const executor& e);
    void require_executors(const std::set<executor>& executors);
    std::set<executor> required_executors();
    void block_executors(const std::set<executor>& executors);
    void check_blocking_wait();
    // Appends a history line when debug_trace is on; otherwise a single test
    // of a constant (call sites that build texts test it themselves).
    void trace(const char* text) {
        if constexpr (debug_trace) {
            record_trace(text);
        }
    }

    // Inspection (diagnostics and tests).
    bool is_ready();
    std::string exception_description();

protected:
    // Under the mutex: refuses a ready state, lets `store` write the result,
    // marks ready; then, unlocked, wakes the waiters and posts the callbacks.
    template <class Store>
    void complete(Store&& store) {
        guard_test();
        std::shared_ptr<pending_callback> first;
        std::vector<std::shared_ptr<pending_callback>> later;
        std::shared_ptr<future_shared_state_void> released_delegate;
        {
            std::unique_lock lock(mutex);
            if (ready) {
                throw future_error(future_errc::promise_already_satisfied);
            }
            store();
            ready = true;
            released_delegate = std::move(delegate_state);
            first = std::move(first_callback);
            later.swap(later_callbacks);
        }
        finish_completion(std::move(first), later);
    }

private:
    void finish_completion(std::shared_ptr<pending_callback> first,
                           std::vector<std::shared_ptr<pending_callback>>& later);
    void record_trace(const std::string& text);
    void guard_test() const;

    static constexpr std::uint32_t guard_begin_value = 0x12344321;
    static constexpr std::uint32_t guard_key_value = 0xabcddcba;

    std::uint32_t guard_begin = guard_begin_value;
    std::uint32_t guard_key = guard_key_value;
    std::uint32_t guard_dead = 0xdeadbeef;
    std::uint32_t guard_begin_copy = guard_begin_value;
    slim_mutex mutex;
    bool ready = false;
    std::exception_ptr exception;
    std::string exception_text;
    // Waiting continuations in order of arrival. The first has a slot of its
    // own: a state usually has one, which then needs no allocation.
    std::shared_ptr<pending_callback> first_callback;
    std::vector<std::shared_ptr<pending_callback>> later_callbacks;
    slim_condition_variable ready_cv;
    bool observed = false;
    std::shared_ptr<future_shared_state_void> delegate_state;
    std::int32_t future_count = 0;
    std::vector<std::string> history;
    std::set<executor> required_executors_;
    std::set<executor> blocked_executors_;
    std::uint32_t guard_key_copy = guard_key_value;
};

} // namespace portix
