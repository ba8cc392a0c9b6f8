#pragma once

#include "core/executor.hpp"

namespace portix {

// Virtual base of the library's active objects: the executor the object runs
// its work on. Constructors choose it with set_job_queue.
class IJobQueueAccess {
public:
    virtual executor job_queue() const;
    virtual ~IJobQueueAccess();

    void set_job_queue(executor queue);

private:
    executor queue_;
};

} // namespace portix
