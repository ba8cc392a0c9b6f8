/*
 * Builds the library's exception and turns a status into an exception pointer. The message is
 * fixed from the status at construction. The factory maps the status's effective code onto the
 * matching per-code class, or falls back to a plain PortixException that keeps the whole status.
 */
#include "core/PortixException.hpp"

#include <utility>

namespace portix {
namespace {

std::string message_for(const ErrorStatus& status) {
    // No separator is added, so the status text follows "PortixException" directly.
    return "PortixException" + status.to_string();
}

} // namespace

PortixException::PortixException(ErrorStatus status)
    : std::runtime_error(message_for(status)), status_(std::move(status)) {}

PortixException::PortixException(ErrorCode code, const char* detail, std::uint32_t sys,
                                 const std::vector<Byte>& payload)
    : PortixException(ErrorStatus{code, detail, sys, payload, nullptr}) {}

PortixException::~PortixException() = default;

ErrorStatus PortixException::status() const {
    return status_;
}

std::exception_ptr make_exception_ptr_from_status(ErrorStatus status) {
    const ErrorCode code = status.effective_code();
    switch (code) {
#define PORTIX_EXCEPTION_FOR_CODE(number, name)                                                    \
    case ErrorCode::name:                                                                          \
        return std::make_exception_ptr(PortixException##name(                                      \
            status.effective_detail(), status.effective_sys(), status.effective_payload()));
        // One case per code in PORTIX_FAILURE_CODES; the class gets only the effective detail,
        // number and payload, so any nested chain is dropped.
        PORTIX_FAILURE_CODES(PORTIX_EXCEPTION_FOR_CODE)
#undef PORTIX_EXCEPTION_FOR_CODE
    default:
        // Codes not in the list keep the full status, nested part included.
        return std::make_exception_ptr(PortixException(std::move(status)));
    }
}

} // namespace portix
