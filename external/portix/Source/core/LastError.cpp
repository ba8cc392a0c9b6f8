#include "core/LastError.hpp"

#include "core/executor_error.hpp"

#include <vector>

namespace portix {
namespace {

// The fields of a status without the nested exception: a stored status is
// always flattened first.
struct LastErrorRecord {
    ErrorCode code = ErrorCode::Success;
    std::uint32_t sys = 0;
    const char* detail = nullptr;
    std::vector<Byte> payload;
};

thread_local LastErrorRecord last_error;

} // namespace

ErrorCode set_last_error(ErrorCode code, const char* detail, std::uint32_t sys) {
    last_error.code = code;
    last_error.detail = detail;
    last_error.sys = sys;
    return code;
}

ErrorCode set_last_error_code(ErrorCode code) {
    return set_last_error(code, nullptr, 0);
}

bool ErrorStatus::set_last_error() const {
    if (nested) {
        const ErrorStatus inner = flatten();
        // Computed before the record is touched: following the chain may
        // itself write the record (a nested executor_error).
        const ErrorCode inner_code = inner.effective_code();
        const char* inner_detail = inner.effective_detail();
        const std::uint32_t inner_sys = inner.effective_sys();
        std::vector<Byte> inner_payload = inner.effective_payload();
        last_error.code = inner_code;
        last_error.detail = inner_detail;
        last_error.sys = inner_sys;
        last_error.payload = std::move(inner_payload);
        return false;
    }
    last_error.code = code;
    last_error.detail = detail;
    last_error.sys = sys;
    last_error.payload = payload;
    return code == ErrorCode::Success;
}

bool set_last_error_from_exception(const PortixException& e) {
    return e.status().set_last_error();
}

ErrorCode set_last_error_from_executor_error(const executor_error& e) {
    switch (e.code) {
    case static_cast<int>(executor_errc::capture_expired):
        return set_last_error(ErrorCode::CaptureExpired, nullptr, 0);
    case static_cast<int>(executor_errc::invalid_executor):
        return set_last_error(ErrorCode::InvalidExecutor, nullptr, 0);
    case static_cast<int>(executor_errc::job_queue_stopped):
        return set_last_error(ErrorCode::JobQueueStopped, nullptr, 0);
    default:
        return set_last_error(ErrorCode::Failure, "unexpected executor_errc value",
                              static_cast<std::uint32_t>(e.code));
    }
}

ErrorStatus last_error_status() {
    return ErrorStatus{last_error.code, last_error.detail, last_error.sys, last_error.payload,
                       nullptr};
}

std::exception_ptr last_error_exception_ptr() {
    return make_exception_ptr_from_status(last_error_status());
}

} // namespace portix
