/*
 * Implements the value-less part of a future's shared state. complete() stores the result and
 * marks the state ready under the mutex; finish_completion then wakes waiters and posts queued
 * continuations without the lock. add_callback either queues a continuation or, when the state is
 * ready already, posts it at once, so each continuation is posted once. add_future, remove_future,
 * get and ignore track whether any handle looked at the result. The debug deadlock checks record
 * which executors a state needs and which are blocked by waiters, and pass blocked sets on along
 * the delegate chain.
 */
#include "core/future_shared_state_void.hpp"

#include "core/executor_context.hpp"
#include "core/executor_error.hpp"
#include "core/future_debug.hpp"
#include "core/job_queue.hpp"

#include <cstdlib>
#include <typeinfo>
#include <utility>

namespace portix {

future_shared_state_void::~future_shared_state_void() {
    // Runs before the copies are overwritten, so a state destroyed a second time aborts here,
    // because the first pass wrote guard_dead into both copies.
    guard_test();
    // A stale reference that still reaches this memory fails the guard test.
    *static_cast<volatile std::uint32_t*>(&guard_begin_copy) = guard_dead;
    *static_cast<volatile std::uint32_t*>(&guard_key_copy) = guard_dead;
}

// Aborts rather than throwing: a state whose guard words differ from their copies has been
// destroyed or overwritten, and nothing else in it can be relied on.
void future_shared_state_void::guard_test() const {
    if (guard_begin != guard_begin_copy || guard_key != guard_key_copy) {
        std::abort();
    }
}

namespace {

// A continuation given as a plain function: posts it as a job once.
class function_callback final : public future_shared_state_void::pending_callback {
public:
    function_callback(std::function<void()> function, std::shared_ptr<job::invoker> invoker,
                      std::string name, executor target)
        : function_(std::move(function)), invoker_(std::move(invoker)), name_(std::move(name)),
          target_(std::move(target)) {}

    void post() override {
        // Posts once: the work moves into the job.
        target_.post(job(std::move(function_), invoker_, name_));
    }

private:
    std::function<void()> function_;
    // Shared with the posted job; a weakref guard installed by add_callback is already inside it.
    std::shared_ptr<job::invoker> invoker_;
    std::string name_;
    executor target_;
};

} // namespace

executor future_shared_state_void::continuation_executor(executor e) {
    if (!e.valid()) {
        return threadpool();
    }
    return e;
}

void future_shared_state_void::guard_with_weakref(job::invoker& invoker,
                                                  std::weak_ptr<void> weakref) {
    // take() empties invoker and returns its previous function, so the guard wraps whatever was
    // installed; inner->call runs the work directly when nothing was.
    auto inner = invoker.take();
    invoker.set(
        [weakref = std::move(weakref), inner](std::function<void()> work) {
            // locked holds the object until inner->call returns, keeping it alive for the whole
            // run of the work.
            auto locked = weakref.lock();
            if (!locked) {
                // Thrown to whoever called the invoker; the work is not run.
                throw executor_error(executor_errc::capture_expired);
            }
            inner->call(std::move(work));
        },
        "future_weakref");
}

void future_shared_state_void::add_callback(std::function<void()> function,
                                            std::shared_ptr<job::invoker> invoker, std::string name,
                                            executor target, bool has_weakref,
                                            std::weak_ptr<void> weakref) {
    if (has_weakref) {
        // Installed before the invoker is moved into the callback, so the posted job carries the
        // guard.
        guard_with_weakref(*invoker, std::move(weakref));
    }
    // Copied before name is moved into the callback; the copy's c_str stays valid for the whole
    // inner call.
    const std::string label = name;
    add_callback(std::make_shared<function_callback>(std::move(function), std::move(invoker),
                                                     std::move(name),
                                                     continuation_executor(std::move(target))),
                 label.c_str());
}

void future_shared_state_void::add_callback(std::shared_ptr<pending_callback> callback,
                                            const char* name) {
    if constexpr (debug_trace) {
        record_trace(std::string("add_callback enter, ") + (name ? name : ""));
    }
    guard_test();
    bool appended = false;
    {
        std::unique_lock lock(mutex);
        // Testing ready and appending under one lock means complete either finds this callback in
        // its list or has already set ready, so the callback is posted exactly once.
        if (!ready) {
            if (!first_callback) {
                first_callback = callback;
            } else {
                later_callbacks.push_back(callback);
            }
            appended = true;
        }
    }
    if (!appended) {
        // Already ready: posted here, on the adding thread and after the lock is dropped, since
        // post may run the job at once and that job may re-enter this state.
        try {
            callback->post();
        } catch (...) {
            // The job's own body reports its failures; what escapes posting
            // has nobody to go to.
        }
    }
    if constexpr (debug_trace) {
        record_trace(std::string("add_callback exit, ") + (name ? name : ""));
    }
}

void future_shared_state_void::make_ready() {
    trace("make_ready");
    complete([] {});
}

void future_shared_state_void::finish_completion(
    std::shared_ptr<pending_callback> first,
    std::vector<std::shared_ptr<pending_callback>>& later) {
    // Waiters are woken before any continuation is posted; when none is waiting, that is all
    // completion does.
    ready_cv.notify_all();
    if (!first) {
        return;
    }
    try {
        first->post();
    } catch (...) {
        // One failing continuation must not keep the others from running.
    }
    // Each reference is dropped as soon as it is posted, so a callback and what it captures can go
    // before the remaining ones are posted.
    first.reset();
    for (auto& cb : later) {
        try {
            cb->post();
        } catch (...) {
            // As above.
        }
        cb.reset();
    }
}

void future_shared_state_void::set_exception(std::exception_ptr e) {
    trace("set_exception");
    // Built before complete takes the mutex, so rethrowing and formatting run unlocked; the type
    // part comes from typeid, whose names are implementation-defined.
    std::string text;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        text = typeid(ex).name();
        if (const char* what = ex.what()) {
            text += ", ";
            text += what;
        }
    } catch (...) {
        text = "not std::exception";
    }
    // A second result throws promise_already_satisfied before this store runs, so the first result
    // stays.
    complete([&] {
        exception = std::move(e);
        exception_text = std::move(text);
    });
}

void future_shared_state_void::wait() {
    trace("wait");
    std::unique_lock lock(mutex);
    ready_cv.wait(lock, [&] { return ready; });
}

void future_shared_state_void::get() {
    trace("get");
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex);
        ready_cv.wait(lock, [&] { return ready; });
        // Marked even when a failure is stored: rethrowing it counts as looking at the result.
        observed = true;
        failure = exception;
    }
    if (failure) {
        // Rethrown outside the block, so the mutex is not held while the exception propagates.
        std::rethrow_exception(failure);
    }
}

void future_shared_state_void::ignore() {
    trace("ignore");
    std::unique_lock lock(mutex);
    // Marks the result as looked at without waiting, so remove_future does not report it.
    observed = true;
}

void future_shared_state_void::add_future() {
    guard_test();
    std::unique_lock lock(mutex);
    ++future_count;
}

void future_shared_state_void::remove_future() noexcept {
    guard_test();
    bool unobserved = false;
    {
        std::unique_lock lock(mutex);
        --future_count;
        // A handle destroyed during unwinding counts as observed: its result was left behind by an
        // exception.
        if (std::uncaught_exceptions() != 0) {
            observed = true;
        }
        // Only the last handle reports, once: with two handles and no get, 2 to 1 does nothing and
        // 1 to 0 flags the result.
        if (future_count == 0 && !observed) {
            observed = true;
            unobserved = true;
        }
    }
    if (unobserved && debug_strict) {
        // Strict mode: an unobserved result is a programming error.
        std::abort();
    }
}

void future_shared_state_void::set_delegate(std::shared_ptr<future_shared_state_void> state) {
    // Declared before the lock, so the replaced or refused state is released after the mutex is
    // unlocked and its destructor runs without it.
    std::shared_ptr<future_shared_state_void> dropped;
    std::unique_lock lock(mutex);
    // Kept only while not ready, because complete releases the delegate; a ready state would hold
    // it for nothing.
    if (!ready) {
        dropped = std::exchange(delegate_state, std::move(state));
    } else {
        dropped = std::move(state);
    }
    lock.unlock();
}

void future_shared_state_void::require_executor(const executor& e) {
    if (!e.valid()) {
        return;
    }
    guard_test();
    bool blocked = false;
    {
        std::unique_lock lock(mutex);
        // Recorded before the test, so a later block_executors on this state also sees the
        // conflict.
        required_executors_.insert(e);
        blocked = blocked_executors_.count(e) != 0;
    }
    if (blocked) {
        raise_future_error(future_errc::will_deadlock,
                           "executor required to complete continuation is blocked, will deadlock");
    }
}

void future_shared_state_void::require_executors(const std::set<executor>& executors) {
    for (const auto& e : executors) {
        require_executor(e);
    }
}

std::set<executor> future_shared_state_void::required_executors() {
    guard_test();
    std::unique_lock lock(mutex);
    return required_executors_;
}

void future_shared_state_void::block_executors(const std::set<executor>& executors) {
    if (executors.empty()) {
        return;
    }
    guard_test();
    std::shared_ptr<future_shared_state_void> next;
    bool conflict = false;
    {
        std::unique_lock lock(mutex);
        blocked_executors_.insert(executors.begin(), executors.end());
        for (const auto& e : required_executors_) {
            if (blocked_executors_.count(e) != 0) {
                conflict = true;
                break;
            }
        }
        // Read under the lock but followed after it is released, so the locks of two states are
        // never held together.
        next = delegate_state;
    }
    if (conflict) {
        raise_future_error(
            future_errc::will_deadlock,
            "blocking the executor required to complete continuation, will deadlock");
    }
    if (next) {
        // Blocks the same executors along the delegate chain: a thread on executor A waiting on s1
        // whose delegate s2 requires A raises will_deadlock at s2.
        next->block_executors(executors);
    }
}

void future_shared_state_void::check_blocking_wait() {
    if (must_not_block) {
        raise_future_error(future_errc::must_not_wait,
                           "portix waiting in context which must not block");
    }
    // When the calling thread runs on executors, marks them blocked here and along the delegates,
    // then adds this state's required executors to current_state's.
    if (thread_executors != nullptr && !thread_executors->empty()) {
        block_executors(*thread_executors);
        if (current_state != nullptr) {
            current_state->require_executors(required_executors());
        }
    }
}

void future_shared_state_void::record_trace(const std::string& text) {
    guard_test();
    std::unique_lock lock(mutex);
    std::string line = text + ", count=" + std::to_string(future_count);
    if (std::uncaught_exceptions() != 0) {
        line += "exception";
    }
    history.push_back(std::move(line));
}

bool future_shared_state_void::is_ready() {
    std::unique_lock lock(mutex);
    return ready;
}

std::string future_shared_state_void::exception_description() {
    std::unique_lock lock(mutex);
    return exception_text;
}

} // namespace portix
