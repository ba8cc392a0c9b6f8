#pragma once

#include "core/safe_executor.hpp"

#include <memory>

namespace portix {

class scoped_executor_impl;

// Owning handle of a scope over `target`: jobs run only while the scope is
// open; destroying the handle closes the scope and waits until none of its
// jobs is running. Later jobs fail with job_queue_stopped.
class scoped_executor : public safe_executor {
public:
    explicit scoped_executor(const executor& target);
    scoped_executor(const scoped_executor&) = delete;
    scoped_executor& operator=(const scoped_executor&) = delete;
    ~scoped_executor() override;

    std::shared_ptr<scoped_executor_impl> scope_impl() const;
};

} // namespace portix
