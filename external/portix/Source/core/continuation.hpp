#pragma once

// Internal: include core/future.hpp instead.

// Attaching continuations (then_impl) and promise delegation; included by
// future.hpp.

#include "core/executor_context.hpp"
#include "core/future_base.hpp"
#include "core/immediate_executor.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace portix {

namespace detail {

// Completes `p` with what `call` produces: a value, nothing, or a future
// whose outcome it takes over.
template <class R, class Call>
void complete_promise_with(promise<R>& p, Call&& call) {
    using Ret = decltype(call());
    if constexpr (is_future_v<Ret>) {
        p.delegate(call());
    } else if constexpr (std::is_void_v<Ret>) {
        call();
        p.set_value();
    } else {
        p.set_value(call());
    }
}

// Saves and restores the thread's current_state around a job body.
class current_state_scope {
public:
    explicit current_state_scope(future_shared_state_void* state) : saved_(current_state) {
        current_state = state;
    }
    ~current_state_scope() { current_state = saved_; }
    current_state_scope(const current_state_scope&) = delete;
    current_state_scope& operator=(const current_state_scope&) = delete;

private:
    future_shared_state_void* saved_;
};

// One continuation in a single allocation: the job body with its invoker,
// the callable, the source state and the promise of the result. It waits in
// the source's callback list, then its job owns it.
template <class T, class F, class R>
class continuation final : public job::body,
                           public future_shared_state_void::pending_callback,
                           public std::enable_shared_from_this<continuation<T, F, R>> {
public:
    continuation(F fn, std::shared_ptr<future_shared_state<T>> source, executor target,
                 const char* name)
        : fn_(std::move(fn)), source_(std::move(source)), target_(std::move(target)),
          name_(name ? name : "") {}

    promise<R>& result() { return result_; }
    job::invoker& invoker() { return invoker_; }

    void post() override {
        std::shared_ptr<continuation> self = this->shared_from_this();
        std::shared_ptr<job::invoker> invoker(self, &invoker_);
        target_.post(job(std::move(self), std::move(invoker)));
    }

    void run() override {
        current_state_scope scope(result_.state_ptr());
        try {
            // Captures only `this`: the std::function holding it needs no
            // allocation.
            invoker_.call([this] {
                complete_promise_with(result_, [this] {
                    // Takes over the count that then added for it.
                    return fn_(future<T>(source_, true, true));
                });
            });
        } catch (...) {
            try {
                result_.set_exception(std::current_exception());
            } catch (...) {
                // Already completed: the first result stands.
            }
        }
    }

    const std::string& name() const override { return name_; }

private:
    promise<R> result_;
    job::invoker invoker_;
    F fn_;
    std::shared_ptr<future_shared_state<T>> source_;
    executor target_;
    std::string name_;
};

} // namespace detail

template <class T>
template <class F>
auto future_base<T>::then_impl(F fn, const char* name)
    -> future<unwrap_future_t<std::invoke_result_t<F&, future<T>>>> {
    using R = unwrap_future_t<std::invoke_result_t<F&, future<T>>>;

    auto step = std::make_shared<detail::continuation<T, F, R>>(
        std::move(fn), state, future_shared_state_void::continuation_executor(executor_), name);
    future_shared_state<R>* result_state = step->result().state_ptr();
    result_state->set_delegate(state);
    future<R> result = step->result().get_future();
    if constexpr (debug_deadlock_checks) {
        result_state->require_executor(executor_);
    }
    if (has_weakref) {
        future_shared_state_void::guard_with_weakref(step->invoker(), weakref);
    }
    state->add_callback(std::move(step), name);
    return result;
}

template <class T>
void promise<T>::delegate(future<T> inner) {
    state->trace("promise delegating");
    auto completer = std::shared_ptr<promise<T>>(new promise<T>(state));
    delegated = true;
    inner.via(immediate_executor());
    future<void> done;
    try {
        done = inner.then(
            [completer](future<T> f) {
                try {
                    if constexpr (std::is_void_v<T>) {
                        f.get();
                        completer->set_value();
                    } else {
                        completer->set_value(f.get());
                    }
                } catch (...) {
                    completer->set_exception(std::current_exception());
                }
            },
            "unwrap future");
    } catch (...) {
        // Nothing attached: this promise stays the completer.
        completer->delegated = true;
        delegated = false;
        throw;
    }
    state->set_delegate(done.shared_state());
    if constexpr (debug_deadlock_checks) {
        state->require_executors(done.shared_state()->required_executors());
    }
    done.ignore();
}

} // namespace portix
