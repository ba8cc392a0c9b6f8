#pragma once

#include "core/executor.hpp"

#include <string>

namespace portix {

class job_queue_impl;

// Owning handle of a job queue: stops it when destroyed. Copies taken as
// executor values share the implementation without owning it; after the
// owner is gone they fail posted jobs with job_queue_stopped.
class job_queue : public executor {
public:
    // no_block 1: workers must not block on futures. max_threads 0: no
    // limit; 1: a strict serial queue. idle_timeout_s 0: workers never end
    // while idle.
    job_queue(std::string name, int no_block, unsigned max_threads, unsigned idle_timeout_s);
    job_queue(const job_queue&) = delete;
    job_queue& operator=(const job_queue&) = delete;
    ~job_queue() override;

    void stop();
    void swap(job_queue& other) noexcept;

    std::shared_ptr<job_queue_impl> queue_impl() const;
};

// The process-wide "portix threadpool" (no_block 0, no limit, 1 s idle),
// made on first use. It is never joined at module unload: its workers are
// detached then, since joining under the loader lock could deadlock.
job_queue& threadpool();

} // namespace portix
