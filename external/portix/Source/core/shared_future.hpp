#pragma once

#include "core/future_base.hpp"

namespace portix {

// Copyable reading side for completions that several parties wait for; any
// number of get, wait and then on any copy. Used with T = void.
template <class T>
class shared_future : public future_base<T> {
    static_assert(std::is_void_v<T>, "shared_future holds completions only");

public:
    shared_future() = default;
    shared_future(std::shared_ptr<future_shared_state<T>> s, bool ready_when_made,
                  bool already_counted)
        : future_base<T>(std::move(s), ready_when_made, already_counted) {}
    shared_future(const shared_future&) = default;
    shared_future(shared_future&&) noexcept = default;
    shared_future& operator=(const shared_future&) = default;
    shared_future& operator=(shared_future&&) noexcept = default;
    ~shared_future() override = default;

    shared_future& via(executor e) {
        future_base<T>::via(std::move(e));
        return *this;
    }

    shared_future& with_weakref(std::weak_ptr<void> ref) {
        future_base<T>::with_weakref(std::move(ref));
        return *this;
    }
};

} // namespace portix

#include "core/future.hpp"
