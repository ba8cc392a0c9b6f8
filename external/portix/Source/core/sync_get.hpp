#pragma once

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "core/future_base.hpp"

namespace portix {

// Synchronous wrappers of asynchronous calls: clears the thread's last error,
// waits for `f` and returns its value. A failure of the library (an
// executor_error or a PortixException) becomes the thread's last error and
// the default value is returned; other exceptions propagate.
template <class T>
T sync_get(future<T> f) {
    set_last_error(ErrorCode::Success, nullptr, 0);
    try {
        if constexpr (debug_deadlock_checks) {
            if (f.shared_state()) {
                f.shared_state()->check_blocking_wait();
            }
        }
        return f.get();
    } catch (const executor_error& e) {
        set_last_error_from_executor_error(e);
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
    }
    return T{};
}

// true on success; false with the thread's last error set on a failure of
// the library.
bool sync_get(future<void> f);

} // namespace portix

#include "core/future.hpp"
