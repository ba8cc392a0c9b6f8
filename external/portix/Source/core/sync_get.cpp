/*
 * The future<void> overload of sync_get clears the last error, waits, and turns a library failure
 * into the last error with false.
 */
#include "core/sync_get.hpp"

#include "core/future.hpp"

namespace portix {

bool sync_get(future<void> f) {
    set_last_error(ErrorCode::Success, nullptr, 0);
    try {
        f.get();
        return true;
    } catch (const executor_error& e) {
        set_last_error_from_executor_error(e);
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
    }
    return false;
}

} // namespace portix
