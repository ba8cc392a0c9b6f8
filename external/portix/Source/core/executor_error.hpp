#pragma once

#include <stdexcept>

namespace portix {

enum class executor_errc : int {
    capture_expired = 1,
    invalid_executor = 2,
    job_queue_stopped = 3,
};

// Raised (or delivered through a job's fail) when an executor cannot run a
// job. The text is "executor_error, " and the code's name.
class executor_error : public std::runtime_error {
public:
    explicit executor_error(int code);
    explicit executor_error(executor_errc code);
    ~executor_error() override;

    // The executor_errc value; other values read "undefined".
    int code;
};

} // namespace portix
