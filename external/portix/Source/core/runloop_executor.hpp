#pragma once

#include "core/safe_executor.hpp"

#include <functional>
#include <memory>

namespace portix {

class runloop_executor_impl;

// Owning handle of a run loop: jobs run on the owner's thread when it calls
// run with the numbers its delivery function was given. Stopped when
// destroyed. The owner installs the delivery function before handing copies
// out: jobs posted before that fail with job_queue_stopped.
class runloop_executor : public safe_executor {
public:
    runloop_executor();
    runloop_executor(const runloop_executor&) = delete;
    runloop_executor& operator=(const runloop_executor&) = delete;
    ~runloop_executor() override;

    // Before any post: stop then waits for delivery calls in progress.
    void enable_delivery_tracking();
    // Installs the delivery function once; an empty one or later calls are
    // ignored. It is called on the posting thread with each job's number.
    void set_delivery(std::function<void(unsigned)> delivery);
    // Runs the pending job with that number on the calling thread; nothing
    // when it is not pending or the loop is stopped.
    void run(unsigned id);
    // Refuses later posts and fails the pending jobs with job_queue_stopped.
    void stop();

private:
    std::shared_ptr<runloop_executor_impl> loop_impl() const;
};

} // namespace portix
