#include "core/job_queue.hpp"

#include "core/job_queue_impl.hpp"

#include <memory>
#include <utility>

namespace portix {

job_queue::job_queue(std::string name, int no_block, unsigned max_threads, unsigned idle_timeout_s)
    : executor(std::make_shared<job_queue_impl>(std::move(name), no_block, max_threads,
                                                idle_timeout_s)) {}

job_queue::~job_queue() {
    stop();
}

void job_queue::stop() {
    if (auto q = queue_impl()) {
        q->stop();
    }
}

void job_queue::swap(job_queue& other) noexcept {
    impl.swap(other.impl);
}

std::shared_ptr<job_queue_impl> job_queue::queue_impl() const {
    return std::static_pointer_cast<job_queue_impl>(impl);
}

job_queue& threadpool() {
    // Destroyed at module unload, under the loader lock on Windows: joining a
    // worker there could deadlock, so the workers are only told to stop and
    // detached. The queue's destructor then finds it stopped already.
    struct holder {
        job_queue queue{"portix threadpool", 0, 0, 1};
        ~holder() { queue.queue_impl()->stop_detached(); }
    };
    static holder instance;
    return instance.queue;
}

} // namespace portix
