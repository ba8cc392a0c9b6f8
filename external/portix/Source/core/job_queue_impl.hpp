#pragma once

#include "core/IExecutor.hpp"
#include "core/slim_mutex.hpp"

#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace portix {

// A first-in, first-out list of jobs run by worker threads that the queue
// starts when queued jobs outnumber idle workers (within max_threads; 0 = no
// limit). Workers end when the queue stops or after idle_timeout_s seconds
// without a job (0 = never).
class job_queue_impl : public IExecutor, public std::enable_shared_from_this<job_queue_impl> {
public:
    job_queue_impl(std::string name, int no_block, unsigned max_threads, unsigned idle_timeout_s);
    ~job_queue_impl() override;

    void post(job j) override;

    // Refuses new jobs, joins every worker but the calling one (which is
    // detached and ends after its job) and fails the queued jobs with
    // job_queue_stopped, oldest first. Idempotent.
    void stop();

    // Stop for module unload, where joining a thread could deadlock on the
    // loader lock: like stop, but every worker is detached, none is joined.
    void stop_detached();

    // Worker threads not yet joined (live workers plus ended ones awaiting
    // their join); for diagnostics and tests.
    std::size_t thread_count();
    // Workers still in their loop.
    std::size_t live_worker_count();
    // Workers waiting for a job.
    std::size_t idle_worker_count();

protected:
    // Starts one worker thread on this queue; std::system_error when the
    // system has no thread to give. Virtual only so that tests can make
    // thread creation fail.
    virtual std::thread start_worker();

private:
    static void worker(std::shared_ptr<job_queue_impl> self);
    void stop_impl(bool join);
    void reap(std::vector<std::thread> finished);

    const std::string name_;
    slim_mutex mutex_; // guards everything below
    std::vector<std::thread> threads_;
    // Workers that ended on their idle time-out; joined by the next post or
    // by stop so that thread handles never pile up.
    std::vector<std::thread> finished_;
    slim_condition_variable wake_;
    bool stopped_ = false;
    std::list<job> jobs_;
    const int no_block_;
    const unsigned max_threads_;
    int idle_ = 0;
    const unsigned idle_timeout_s_;
};

} // namespace portix
