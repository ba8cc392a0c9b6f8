/*
 * Defines continuable::async. It posts a job holding a fresh promise and the moved callable, and
 * returns the future before the callable runs. The job completes the promise with the value, with
 * nothing, with the outcome of a returned future, or with the exception thrown.
 */
#pragma once

// Internal: include core/future.hpp instead.

// continuable::async; included by future.hpp.

#include "core/continuable.hpp"
#include "core/continuation.hpp"
#include "core/executor.hpp"

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace portix {

template <class F>
auto continuable::async(F f, const char* name)
    -> future<unwrap_future_t<std::invoke_result_t<F&>>> {
    using R = unwrap_future_t<std::invoke_result_t<F&>>;

    auto p = std::make_shared<promise<R>>();
    future<R> result = p->get_future();
    future_shared_state<R>* result_state = p->state_ptr();
    auto invoker = std::make_shared<job::invoker>();
    auto callable = std::make_shared<F>(std::move(f));
    // Under deadlock checks, the result state records this object's executor for its blocking-wait
    // check.
    if constexpr (debug_deadlock_checks) {
        result_state->require_executor(executor(get_impl()));
    }

    job j(
        [p, callable, invoker, result_state]() {
            // While the body runs, current_state names the state being completed; it is restored
            // on exit, even on a throw.
            detail::current_state_scope scope(result_state);
            try {
                // Anything thrown by invoker->call or by the callable ends up as the future's
                // exception.
                invoker->call([p, callable]() {
                    detail::complete_promise_with(*p, [&] { return (*callable)(); });
                });
            } catch (...) {
                try {
                    p->set_exception(std::current_exception());
                } catch (...) {
                    // Already completed: the first result stands.
                }
            }
        },
        invoker, name ? name : "");
    post(std::move(j));
    return result;
}

} // namespace portix
