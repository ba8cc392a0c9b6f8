#pragma once

#include "core/future_base.hpp"

#include <exception>
#include <type_traits>
#include <utility>

namespace portix {

// A future already completed with `value`.
template <class T>
future<std::decay_t<T>> make_ready_future(T&& value) {
    promise<std::decay_t<T>> p;
    p.set_value(std::forward<T>(value));
    return p.get_future();
}

// A completed future<void>.
template <class T = void>
requires std::is_void_v<T> future<T> make_ready_future() {
    promise<T> p;
    p.set_value();
    return p.get_future();
}

// A future already failed with `e`.
template <class T>
future<T> make_exceptional_future(std::exception_ptr e) {
    promise<T> p;
    p.set_exception(std::move(e));
    return p.get_future();
}

// A future already failed with a copy of the exception object `e`.
template <class T, class E>
requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) future<T> make_exceptional_future(
    E e) {
    return make_exceptional_future<T>(std::make_exception_ptr(std::move(e)));
}

} // namespace portix

#include "core/future.hpp"
