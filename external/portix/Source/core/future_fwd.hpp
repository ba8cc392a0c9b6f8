#pragma once

#include <type_traits>

namespace portix {

class future_shared_state_void;
template <class T>
class future_shared_state;
template <class T>
class future_base;
template <class T>
class future;
template <class T>
class shared_future;
template <class T>
class promise;

template <class T>
struct is_future : std::false_type {};
template <class T>
struct is_future<future<T>> : std::true_type {};
template <class T>
inline constexpr bool is_future_v = is_future<std::remove_cvref_t<T>>::value;

// The result type of a function that returns a value, nothing or a future
// (which is flattened).
template <class R>
struct unwrap_future {
    using type = R;
};
template <class X>
struct unwrap_future<future<X>> {
    using type = X;
};
template <class R>
using unwrap_future_t = typename unwrap_future<std::remove_cvref_t<R>>::type;

} // namespace portix
