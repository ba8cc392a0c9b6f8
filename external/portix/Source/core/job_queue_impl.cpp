/*
 * Runs posted jobs first in, first out on worker threads started on demand. post appends to jobs_
 * under mutex_ and starts a worker when queued jobs outnumber idle ones. Each worker holds a
 * shared_ptr to the queue, waits on wake_ and runs one job at a time outside the lock. A worker
 * whose idle wait runs out parks its own thread object in finished_ for the next post or stop to
 * join.
 */
#include "core/job_queue_impl.hpp"

#include "core/executor.hpp"
#include "core/executor_context.hpp"
#include "core/executor_error.hpp"
#include "core/thread_name.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace portix {

job_queue_impl::job_queue_impl(std::string name, int no_block, unsigned max_threads,
                               unsigned idle_timeout_s)
    : name_(std::move(name)), no_block_(no_block), max_threads_(max_threads),
      idle_timeout_s_(idle_timeout_s) {}

job_queue_impl::~job_queue_impl() {
    // Only reached once no worker holds the queue any more: whatever thread
    // objects are left belong to workers that have ended already.
    for (auto& t : threads_) {
        if (t.joinable()) {
            // Destroying a joinable std::thread calls std::terminate, so each leftover handle is
            // detached.
            t.detach();
        }
    }
    for (auto& t : finished_) {
        if (t.joinable()) {
            t.detach();
        }
    }
}

void job_queue_impl::post(job j) {
    bool accepted = false;
    std::vector<std::thread> finished;
    std::exception_ptr start_failure;
    {
        std::unique_lock lock(mutex_);
        // These are joined by reap only after the lock is released, so no thread waits on mutex_
        // through a thread exit.
        finished.swap(finished_);
        if (!stopped_) {
            jobs_.push_back(std::move(j));
            accepted = true;
            // idle_ counts waiting workers: with 2 idle and now 3 jobs a worker starts; with 3
            // idle and 3 jobs none does.
            if (static_cast<std::size_t>(idle_) < jobs_.size() &&
                (max_threads_ == 0 || threads_.size() < max_threads_)) {
                try {
                    // Room first: a started thread must never be dropped.
                    threads_.reserve(threads_.size() + 1);
                    threads_.push_back(start_worker());
                } catch (...) {
                    // Passed on once the ended workers are joined: the job
                    // stays queued for a worker or for stop.
                    start_failure = std::current_exception();
                }
            }
        }
    }
    reap(std::move(finished));
    if (accepted) {
        wake_.notify_one();
    } else {
        // A refused job is failed outside the lock, so whatever its failure runs never holds
        // mutex_.
        j.fail(std::make_exception_ptr(executor_error(executor_errc::job_queue_stopped)));
    }
    if (start_failure) {
        std::rethrow_exception(start_failure);
    }
}

std::thread job_queue_impl::start_worker() {
    // The worker's own shared_ptr keeps the queue alive for as long as the worker runs.
    return std::thread(&job_queue_impl::worker, shared_from_this());
}

void job_queue_impl::reap(std::vector<std::thread> finished) {
    for (auto& t : finished) {
        // These workers have left their loop; the join only waits for their
        // thread exit.
        if (t.joinable()) {
            if (t.get_id() == std::this_thread::get_id()) {
                t.detach();
            } else {
                t.join();
            }
        }
    }
}

void job_queue_impl::worker(std::shared_ptr<job_queue_impl> self) {
    must_not_block = self->no_block_ == 1;
    set_thread_name(self->name_);
    std::set<executor> own_executors;
    // Only a serial queue sets thread_executors, to a local set; the guard below clears it when
    // the worker returns.
    if (self->max_threads_ == 1) {
        own_executors.insert(executor(self));
        thread_executors = &own_executors;
    }
    struct forget_executors {
        ~forget_executors() { thread_executors = nullptr; }
    } forget;
    for (;;) {
        job next;
        {
            std::unique_lock lock(self->mutex_);
            // idle_ is raised exactly while the worker waits, and post compares that count with
            // the list length.
            if (self->jobs_.empty() && !self->stopped_) {
                ++self->idle_;
                const auto has_work = [&] { return self->stopped_ || !self->jobs_.empty(); };
                if (self->idle_timeout_s_ == 0) {
                    self->wake_.wait(lock, has_work);
                } else {
                    const auto now = std::chrono::steady_clock::now();
                    const auto timeout = std::chrono::seconds(self->idle_timeout_s_);
                    // Clamped so that now plus the time-out cannot overflow.
                    const auto deadline =
                        timeout < std::chrono::steady_clock::time_point::max() - now
                            ? now + timeout
                            : std::chrono::steady_clock::time_point::max();
                    self->wake_.wait_until(lock, deadline, has_work);
                }
                --self->idle_;
            }
            if (self->stopped_) {
                break;
            }
            // An empty list here means the wait ran out, because a woken wait's condition still
            // holds under this lock.
            if (self->jobs_.empty()) {
                // Idle time-out: hand our thread object over to be joined by
                // the next post or by stop, so that ended workers never pile up.
                const auto me = std::this_thread::get_id();
                auto it = std::find_if(self->threads_.begin(), self->threads_.end(),
                                       [&](const std::thread& t) { return t.get_id() == me; });
                if (it != self->threads_.end()) {
                    self->finished_.push_back(std::move(*it));
                    self->threads_.erase(it);
                }
                break;
            }
            // Run after the lock is released, so posts and other workers go on meanwhile.
            next = std::move(self->jobs_.front());
            self->jobs_.pop_front();
        }
        if (next.has_work()) {
            try {
                next.run();
            } catch (...) {
                // A worker outlives the failures of foreign work.
            }
        }
    }
}

void job_queue_impl::stop() {
    stop_impl(true);
}

void job_queue_impl::stop_detached() {
    stop_impl(false);
}

void job_queue_impl::stop_impl(bool join) {
    std::vector<std::thread> threads;
    std::list<job> jobs;
    {
        std::unique_lock lock(mutex_);
        // Only the first call acts, so it alone picks between joining and detaching.
        if (stopped_) {
            return;
        }
        stopped_ = true;
        // Joined without the lock, since a worker needs mutex_ to see stopped_ and leave its loop.
        threads.swap(threads_);
        for (auto& t : finished_) {
            threads.push_back(std::move(t));
        }
        finished_.clear();
        jobs.swap(jobs_);
    }
    wake_.notify_all();
    for (auto& t : threads) {
        if (!t.joinable()) {
            continue;
        }
        // Joining the calling thread would throw std::system_error, so a stop from one of this
        // queue's own jobs detaches that worker.
        if (!join || t.get_id() == std::this_thread::get_id()) {
            t.detach();
        } else {
            t.join();
        }
    }
    // Failed outside the lock once the threads are joined or detached; a post made by a failure is
    // refused as stopped.
    while (!jobs.empty()) {
        job j = std::move(jobs.front());
        jobs.pop_front();
        j.fail(std::make_exception_ptr(executor_error(executor_errc::job_queue_stopped)));
    }
}

std::size_t job_queue_impl::thread_count() {
    std::unique_lock lock(mutex_);
    return threads_.size() + finished_.size();
}

std::size_t job_queue_impl::live_worker_count() {
    std::unique_lock lock(mutex_);
    return threads_.size();
}

std::size_t job_queue_impl::idle_worker_count() {
    std::unique_lock lock(mutex_);
    return static_cast<std::size_t>(idle_);
}

} // namespace portix
