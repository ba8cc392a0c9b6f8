#pragma once

#include "core/executor.hpp"
#include "core/executor_context.hpp"
#include "core/future_debug.hpp"
#include "core/future_error.hpp"
#include "core/future_fwd.hpp"
#include "core/future_shared_state.hpp"
#include "core/job.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace portix {

// The reading side of a shared state, common to future<T> and
// shared_future<void>. A handle is used by one thread at a time; handles on
// one state may live on different threads.
template <class T>
class future_base {
public:
    future_base() = default;

    future_base(std::shared_ptr<future_shared_state<T>> s, bool ready_when_made,
                bool already_counted)
        : state(std::move(s)), ready_when_made(ready_when_made), valid_(true) {
        if (state) {
            if constexpr (debug_trace) {
                state->trace((already_counted
                                  ? trace_text("already counted future, ", " construct from state")
                                  : trace_text("added future, ", " construct from state"))
                                 .c_str());
            }
            if (!already_counted) {
                state->add_future();
            }
        }
    }

    // Shares the state; the source stays usable. The continuation settings
    // are not copied.
    future_base(const future_base& other)
        : state(other.state), ready_when_made(other.ready_when_made), valid_(other.valid_) {
        if (state) {
            state->add_future();
        }
    }

    future_base& operator=(const future_base& other) {
        if (this == &other) {
            return *this;
        }
        if (state) {
            state->remove_future();
        }
        state = other.state;
        ready_when_made = other.ready_when_made;
        valid_ = other.valid_;
        if (state) {
            state->add_future();
        }
        return *this;
    }

    // Takes the state over with its count: no lock. The source is left
    // empty; copy a handle that must stay usable.
    future_base(future_base&& other) noexcept
        : state(std::move(other.state)), ready_when_made(other.ready_when_made),
          valid_(std::exchange(other.valid_, false)) {}

    future_base& operator=(future_base&& other) noexcept {
        if (this == &other) {
            return *this;
        }
        if (state) {
            state->remove_future();
        }
        state = std::move(other.state);
        ready_when_made = other.ready_when_made;
        valid_ = std::exchange(other.valid_, false);
        return *this;
    }

    virtual ~future_base() {
        if (state) {
            state->remove_future();
        }
    }

    // The validity hook: future<T> uses the handle up; the base only checks.
    virtual void consume() {
        if (!valid_ || !state) {
            raise_future_error(future_errc::no_state, "portix future not valid");
        }
    }

    // True while the handle holds a state and has not been used up.
    bool valid() const { return valid_ && state != nullptr; }

    // Waits, rethrows a stored failure, moves the value out.
    T get() {
        if constexpr (debug_deadlock_checks) {
            if (!ready_when_made && state) {
                state->check_blocking_wait();
            }
        }
        consume();
        state->get();
        if constexpr (!std::is_void_v<T>) {
            return std::move(state->value);
        }
    }

    // Blocks until ready; the handle stays usable.
    void wait() {
        if (!state) {
            raise_future_error(future_errc::no_state, "portix future not valid");
        }
        if constexpr (debug_deadlock_checks) {
            if (!ready_when_made) {
                state->check_blocking_wait();
            }
        }
        state->wait();
    }

    // Declares the result not needed.
    void ignore() {
        consume();
        state->ignore();
    }

    // True once the state is complete (does not use up the handle).
    bool is_ready() const { return state && state->is_ready(); }

    // The executor on which this handle's continuations run.
    future_base& via(executor e) {
        executor_ = std::move(e);
        return *this;
    }

    // Continuations of this handle run only while `ref` can be locked, and
    // keep it alive while they run.
    future_base& with_weakref(std::weak_ptr<void> ref) {
        has_weakref = true;
        weakref = std::move(ref);
        return *this;
    }

    // Runs fn(future<T>) as the job `name` on this handle's executor once the
    // state is ready; its value, its failure or the outcome of the future it
    // returns completes the returned future.
    template <class F>
    auto then(F fn, const char* name)
        -> future<unwrap_future_t<std::invoke_result_t<F&, future<T>>>> {
        consume();
        state->add_future();
        state->trace("added future, nonvoid then");
        return then_impl(std::move(fn), name);
    }

    template <class F>
    auto then_impl(F fn, const char* name)
        -> future<unwrap_future_t<std::invoke_result_t<F&, future<T>>>>;

    const std::shared_ptr<future_shared_state<T>>& shared_state() const { return state; }

protected:
    static std::string trace_text(const char* head, const char* tail) {
        return std::string(head) + (std::is_void_v<T> ? "void" : "nonvoid") + tail;
    }

    std::shared_ptr<future_shared_state<T>> state;
    bool ready_when_made = false;
    bool valid_ = false;
    executor executor_;
    bool has_weakref = false;
    std::weak_ptr<void> weakref;
};

} // namespace portix
