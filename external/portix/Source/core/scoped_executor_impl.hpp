#pragma once

#include "core/IExecutor.hpp"
#include "core/executor.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace portix {

// Forwards jobs to a target while the scope is open; shutdown closes the
// scope and returns once none of its jobs is running.
class scoped_executor_impl : public IExecutor,
                             public std::enable_shared_from_this<scoped_executor_impl> {
public:
    explicit scoped_executor_impl(executor target);
    void post(job j) override;

    // Closes the scope first, so that no job starts any more, then waits for
    // the running ones (except those of the calling thread, which cannot end
    // while it waits).
    void shutdown();

private:
    void guard(const std::shared_ptr<job::invoker>& inner, std::function<void()> work);

    executor target_;
    std::mutex mutex_; // guards running_ and closed_
    std::condition_variable wake_;
    int running_ = 0;
    bool closed_ = false;
};

} // namespace portix
