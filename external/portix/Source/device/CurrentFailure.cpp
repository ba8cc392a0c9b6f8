#include "device/CurrentFailure.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"

#include <exception>

namespace portix {

void set_last_error_from_current_exception() {
    try {
        throw;
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
    } catch (const executor_error& e) {
        set_last_error_from_executor_error(e);
    } catch (...) {
        // Any other failure has no status of its own.
        set_last_error_code(ErrorCode::Failure);
    }
}

} // namespace portix
