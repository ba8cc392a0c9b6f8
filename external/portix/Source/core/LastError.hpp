#pragma once

#include "core/ErrorCode.hpp"
#include "core/ErrorStatus.hpp"
#include "core/PortixException.hpp"

#include <cstdint>
#include <exception>

namespace portix {

class executor_error;

// The calling thread's last error: synchronous operations that fail return
// false, zero or an empty value and leave the reason here. Every function
// touches only the calling thread's record, which starts as (Success, null,
// 0, no payload).

// Stores code, detail and number; the payload of the record is left as it
// is. Returns the code.
ErrorCode set_last_error(ErrorCode code, const char* detail, std::uint32_t sys);

// Stores the bare code (no detail, number 0), leaving the payload. Returns
// the code.
ErrorCode set_last_error_code(ErrorCode code);

// Stores the exception's status; true only when that is a plain Success.
bool set_last_error_from_exception(const PortixException& e);

// capture_expired -> CaptureExpired, invalid_executor -> InvalidExecutor,
// job_queue_stopped -> JobQueueStopped; any other value -> Failure with the
// value as the number. Returns the code stored.
ErrorCode set_last_error_from_executor_error(const executor_error& e);

// The record as a status (payload copied, no nested exception).
ErrorStatus last_error_status();

// make_exception_ptr_from_status(last_error_status()).
std::exception_ptr last_error_exception_ptr();

} // namespace portix
