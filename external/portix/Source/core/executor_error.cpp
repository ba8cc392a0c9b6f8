/*
 * Builds executor_error, whose message names its code; for example, 3 gives "executor_error,
 * job_queue_stopped".
 */
#include "core/executor_error.hpp"

#include <string>

namespace portix {
namespace {

std::string executor_error_text(int code) {
    const char* name = "undefined";
    switch (code) {
    case static_cast<int>(executor_errc::capture_expired):
        name = "capture_expired";
        break;
    case static_cast<int>(executor_errc::invalid_executor):
        name = "invalid_executor";
        break;
    case static_cast<int>(executor_errc::job_queue_stopped):
        name = "job_queue_stopped";
        break;
    // Any code outside 1 to 3, such as 0, reads "executor_error, undefined".
    default:
        break;
    }
    return std::string("executor_error, ") + name;
}

} // namespace

executor_error::executor_error(int code)
    : std::runtime_error(executor_error_text(code)), code(code) {}

// Forwards the enum's int value, so both constructors give the same text and code.
executor_error::executor_error(executor_errc code) : executor_error(static_cast<int>(code)) {}

executor_error::~executor_error() = default;

} // namespace portix
