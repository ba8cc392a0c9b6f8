#pragma once

#include "core/future_base.hpp"
#include "core/future_shared_state.hpp"

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace portix {

// The completing side of a shared state: completed once, with a value or an
// exception. Destroyed while pending (and not delegated), it fails its
// futures with broken_promise.
template <class T>
class promise {
public:
    promise() : state(std::make_shared<future_shared_state<T>>()) { state->trace("promise ctor"); }
    promise(const promise&) = delete;
    promise& operator=(const promise&) = delete;

    ~promise() {
        if (!delegated && !state->is_ready()) {
            state->trace("promise dtor break promise");
            try {
                state->set_exception(
                    std::make_exception_ptr(future_error(future_errc::broken_promise)));
            } catch (...) {
                // Completed concurrently by a delegate: nothing is broken.
            }
        }
        state->trace("promise dtor exit");
    }

    // Another counted handle on the state at every call.
    future<T> get_future() {
        state->trace("promise get_future");
        return future<T>(state, state->is_ready(), false);
    }

    template <class U = T>
    requires(!std::is_void_v<T>) void set_value(U&& v) { state->set_value(std::forward<U>(v)); }

    void set_value() requires std::is_void_v<T> {
        state->trace("set_value");
        state->set_value();
    }

    void set_exception(std::exception_ptr e) { state->set_exception(std::move(e)); }

    // Completes this promise with whatever `inner` yields, on the thread that
    // completes `inner` ("unwrap future").
    void delegate(future<T> inner);

    future_shared_state<T>* state_ptr() const { return state.get(); }

private:
    template <class>
    friend class promise;

    explicit promise(std::shared_ptr<future_shared_state<T>> s) : state(std::move(s)) {}

    std::shared_ptr<future_shared_state<T>> state;
    bool delegated = false;
};

} // namespace portix

#include "core/future.hpp"
