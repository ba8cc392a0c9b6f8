#pragma once

namespace portix {

// Makes the exception being handled the thread's last error: its status for a
// PortixException or an executor_error, Failure for anything else. Call only
// inside a catch block.
void set_last_error_from_current_exception();

} // namespace portix
