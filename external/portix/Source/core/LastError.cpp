#include "core/LastError.hpp"

#include "core/executor_error.hpp"

#include <new>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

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

#ifdef _WIN32
// mingw destroys a thread_local with a destructor after it has freed the
// thread's TLS block, so the record is kept behind a fiber-local slot whose
// callback frees it when the thread ends.
VOID NTAPI free_record(PVOID record) {
    delete static_cast<LastErrorRecord*>(record);
}

LastErrorRecord& this_thread_record() {
    static const DWORD slot = FlsAlloc(&free_record);
    // Only without memory or slots do threads share one record.
    static LastErrorRecord shared_record;
    if (slot == FLS_OUT_OF_INDEXES) {
        return shared_record;
    }
    auto* record = static_cast<LastErrorRecord*>(FlsGetValue(slot));
    if (record == nullptr) {
        record = new (std::nothrow) LastErrorRecord();
        if (record == nullptr || !FlsSetValue(slot, record)) {
            delete record;
            return shared_record;
        }
    }
    return *record;
}
#else
LastErrorRecord& this_thread_record() {
    thread_local LastErrorRecord record;
    return record;
}
#endif

} // namespace

ErrorCode set_last_error(ErrorCode code, const char* detail, std::uint32_t sys) {
    LastErrorRecord& last_error = this_thread_record();
    last_error.code = code;
    last_error.detail = detail;
    last_error.sys = sys;
    return code;
}

ErrorCode set_last_error_code(ErrorCode code) {
    return set_last_error(code, nullptr, 0);
}

bool ErrorStatus::set_last_error() const {
    LastErrorRecord& last_error = this_thread_record();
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
    const LastErrorRecord& last_error = this_thread_record();
    return ErrorStatus{last_error.code, last_error.detail, last_error.sys, last_error.payload,
                       nullptr};
}

std::exception_ptr last_error_exception_ptr() {
    return make_exception_ptr_from_status(last_error_status());
}

} // namespace portix
