#pragma once

// Synchronous forms of feature operations wait for their asynchronous form
// and turn a failure into the thread's last error instead of an exception.
// (An operation without a result waits with sync_get(future<void>) of core.)

#include <utility>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "core/future.hpp"

namespace portix {

template <class T>
bool wait_into(future<T> pending, T& out) {
    set_last_error_code(ErrorCode::Success);
    try {
        out = pending.get();
        return true;
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
    } catch (const executor_error& e) {
        set_last_error_from_executor_error(e);
    }
    return false;
}

} // namespace portix
