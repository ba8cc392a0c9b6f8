/*
 * Stores the executor that an object runs its work on. job_queue returns a copy, and set_job_queue
 * replaces it by moving the argument in.
 */
#include "core/IJobQueueAccess.hpp"

#include <utility>

namespace portix {

executor IJobQueueAccess::job_queue() const {
    return queue_;
}

IJobQueueAccess::~IJobQueueAccess() = default;

void IJobQueueAccess::set_job_queue(executor queue) {
    queue_ = std::move(queue);
}

} // namespace portix
