#pragma once

#include "core/IExecutor.hpp"
#include "core/executor.hpp"

#include <memory>

namespace portix {

// Forwards jobs to a target; each job runs only if the owner still lives when
// it starts, and keeps the owner alive while it runs.
class weak_executor_impl : public IExecutor {
public:
    weak_executor_impl(executor target, std::weak_ptr<void> owner);
    void post(job j) override;

private:
    executor target_;
    std::weak_ptr<void> owner_;
};

} // namespace portix
