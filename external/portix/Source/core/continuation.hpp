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

} // namespace detail

template <class T>
template <class F>
auto future_base<T>::then_impl(F fn, const char* name)
    -> future<unwrap_future_t<std::invoke_result_t<F&, future<T>>>> {
    using R = unwrap_future_t<std::invoke_result_t<F&, future<T>>>;

    auto result_promise = std::make_shared<promise<R>>();
    future_shared_state<R>* result_state = result_promise->state_ptr();
    result_state->set_delegate(state);
    future<R> result = result_promise->get_future();
    auto invoker = std::make_shared<job::invoker>();
    auto callable = std::make_shared<F>(std::move(fn));
    if constexpr (debug_deadlock_checks) {
        result_state->require_executor(executor_);
    }

    std::shared_ptr<future_shared_state<T>> source = state;
    std::function<void()> closure = [result_promise, callable, invoker, source, result_state]() {
        detail::current_state_scope scope(result_state);
        try {
            invoker->call([result_promise, callable, source]() {
                detail::complete_promise_with(*result_promise, [&] {
                    // Takes over the count that then added for it.
                    return (*callable)(future<T>(source, true, true));
                });
            });
        } catch (...) {
            try {
                result_promise->set_exception(std::current_exception());
            } catch (...) {
                // Already completed: the first result stands.
            }
        }
    };

    state->add_callback(std::move(closure), invoker, name ? name : "", executor_, has_weakref,
                        weakref);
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
