/*
 * Posts through the shared implementation; an empty handle fails the job with invalid_executor
 * instead of posting it.
 */
#include "core/executor.hpp"

#include "core/executor_error.hpp"

#include <utility>

namespace portix {

executor::executor(std::shared_ptr<IExecutor> implementation) : impl(std::move(implementation)) {}

void executor::post(job j) {
    if (impl) {
        impl->post(std::move(j));
        return;
    }
    j.fail(std::make_exception_ptr(executor_error(executor_errc::invalid_executor)));
}

} // namespace portix
