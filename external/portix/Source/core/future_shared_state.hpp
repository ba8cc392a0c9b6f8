#pragma once

#include "core/future_shared_state_void.hpp"

#include <utility>

namespace portix {

// The shared state of a future<T>: the value-less part plus the value.
template <class T>
class future_shared_state : public future_shared_state_void {
public:
    // Stores the value and completes the state; promise_already_satisfied
    // (first result kept) when it is ready already.
    template <class U>
    void set_value(U&& v) {
        complete([&] { value = std::forward<U>(v); });
    }

    // Read only after the state was seen ready (get or wait).
    T value{};
};

template <>
class future_shared_state<void> : public future_shared_state_void {
public:
    void set_value() { make_ready(); }
};

} // namespace portix
