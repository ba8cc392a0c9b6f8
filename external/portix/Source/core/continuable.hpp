#pragma once

#include "core/IExecutor.hpp"
#include "core/future_fwd.hpp"
#include "core/job.hpp"

#include <memory>
#include <type_traits>

namespace portix {

// Anything that runs jobs: executor handles and weak_executor_from_this.
class continuable {
public:
    virtual ~continuable() = default;
    virtual void post(job j) = 0;
    virtual std::shared_ptr<IExecutor> get_impl() const = 0;

    // Runs `f` as the job `name` on this object and returns a future of its
    // result; a future returned by `f` is flattened. Defined in
    // continuable_async.hpp (included by future.hpp).
    template <class F>
    auto async(F f, const char* name) -> future<unwrap_future_t<std::invoke_result_t<F&>>>;
};

} // namespace portix
