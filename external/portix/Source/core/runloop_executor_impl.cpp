/*
 * post files each accepted job in pending_ under a number from a wrapping counter, then calls the
 * owner's delivery function with that number outside mutex_. run takes the job back out by that
 * number. stop empties pending_ and fails those jobs. When tracking is on, stop first waits for
 * delivery calls in progress, which are counted under a second mutex.
 */
#include "core/runloop_executor_impl.hpp"

#include "core/executor_error.hpp"

#include <utility>

namespace portix {

void runloop_executor_impl::post(job j) {
    auto shared = std::make_shared<job>(std::move(j));
    bool accepted = false;
    unsigned id = 0;
    std::function<void(unsigned)> delivery;
    {
        std::unique_lock lock(mutex_);
        if (has_delivery_ && !stopped_) {
            accepted = true;
            id = next_id_++;
            pending_.emplace(id, shared);
            delivery = delivery_;
        }
    }
    if (!accepted) {
        shared->fail(std::make_exception_ptr(executor_error(executor_errc::job_queue_stopped)));
        return;
    }
    // Only the pending map may own the job from here on: a stop that takes it
    // must be the one to fail it.
    shared.reset();
    if (!tracking_) {
        delivery(id);
        return;
    }
    {
        std::unique_lock lock(tracking_mutex_);
        // A post that gets here after stop has waited skips delivery: its job was already in
        // pending_, and stop fails it.
        if (tracking_stopped_) {
            return;
        }
        ++in_flight_;
    }
    struct leave_flight {
        runloop_executor_impl* self;
        ~leave_flight() {
            bool last = false;
            {
                std::unique_lock lock(self->tracking_mutex_);
                // The last delivery to end wakes stop's wait.
                last = --self->in_flight_ == 0;
            }
            if (last) {
                self->wake_.notify_all();
            }
        }
    } guard{this};
    delivery(id);
}

void runloop_executor_impl::enable_delivery_tracking() {
    tracking_ = true;
}

void runloop_executor_impl::set_delivery(std::function<void(unsigned)> delivery) {
    if (!delivery) {
        return;
    }
    std::unique_lock lock(mutex_);
    if (has_delivery_) {
        return;
    }
    delivery_ = std::move(delivery);
    has_delivery_ = true;
}

void runloop_executor_impl::run(unsigned id) {
    std::shared_ptr<job> next;
    {
        std::unique_lock lock(mutex_);
        if (stopped_) {
            return;
        }
        auto it = pending_.find(id);
        if (it == pending_.end()) {
            return;
        }
        // Removed before running outside the lock, so a stop meanwhile cannot fail it too, and a
        // repeated run finds nothing.
        next = std::move(it->second);
        pending_.erase(it);
    }
    next->run();
}

void runloop_executor_impl::stop() {
    std::map<unsigned, std::shared_ptr<job>> taken;
    {
        std::unique_lock lock(mutex_);
        stopped_ = true;
        taken.swap(pending_);
    }
    if (tracking_) {
        std::unique_lock lock(tracking_mutex_);
        // Waited for after pending_ is emptied, so a delivery in progress may call run for a job
        // stop already holds; run then finds the loop stopped.
        wake_.wait(lock, [&] { return in_flight_ == 0; });
        tracking_stopped_ = true;
    }
    // Numbers wrap: fail in posting order, which is ascending order except
    // across a wrap; the map's order is the ascending number order.
    for (auto& [id, j] : taken) {
        (void)id;
        j->fail(std::make_exception_ptr(executor_error(executor_errc::job_queue_stopped)));
    }
}

} // namespace portix
