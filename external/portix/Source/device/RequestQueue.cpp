/*
 * Keeps the write thread's waiting requests in a priority-ordered list plus a list of superseded
 * ones, all guarded by queue_mutex_. push inserts by priority, first running supersede_equivalents
 * when given a check. pop_locked serves superseded_ before waiting_. wait_pop sleeps on
 * queue_condition_ until a request arrives or stop is called. close only refuses new pushes, and
 * drain empties both lists.
 */
#include "device/RequestQueue.hpp"

#include "device/DeviceRequest.hpp"

#include <iterator>
#include <vector>

namespace portix {

bool RequestQueue::push(std::shared_ptr<DeviceRequest> request, int priority,
                        const RequestCheck& check) {
    {
        std::lock_guard lock(queue_mutex_);
        if (closed_) {
            return false;
        }
        if (check) {
            supersede_equivalents(*request, check);
        }
        // Behind the last waiting request of the same or a higher priority.
        auto position = waiting_.end();
        while (position != waiting_.begin()) {
            const auto before = std::prev(position);
            if (before->priority >= priority) {
                break;
            }
            position = before;
        }
        waiting_.insert(position, Waiting{std::move(request), priority});
    }
    queue_condition_.notify_all();
    return true;
}

void RequestQueue::supersede_equivalents(DeviceRequest& request, const RequestCheck& check) {
    // Equivalent waiting requests from the back to the front; the one nearest
    // the front takes the new bytes, the others are cancelled.
    std::vector<std::list<Waiting>::iterator> equivalent;
    // Walks back to front, so equivalent.back() is the match nearest the front; taken requests are
    // skipped.
    for (auto it = waiting_.end(); it != waiting_.begin();) {
        --it;
        auto& queued = *it->request;
        if (queued.taken() || !request.matches(queued.request_bytes())) {
            continue;
        }
        if (check(queued.parameters(), request.parameters())) {
            equivalent.push_back(it);
        }
    }
    if (equivalent.empty()) {
        return;
    }
    // Erasing one list element leaves the other stored iterators valid.
    for (std::size_t i = 0; i + 1 < equivalent.size(); ++i) {
        equivalent[i]->request->mark_taken();
        superseded_.push_back(equivalent[i]->request);
        waiting_.erase(equivalent[i]);
    }
    // Also at the front of the queue: the newest bytes are what the caller
    // wants on the device.
    equivalent.back()->request->adopt_request_bytes(request);
}

std::shared_ptr<DeviceRequest> RequestQueue::pop_locked() {
    std::shared_ptr<DeviceRequest> request;
    if (!superseded_.empty()) {
        request = std::move(superseded_.front());
        superseded_.pop_front();
    } else if (!waiting_.empty()) {
        request = std::move(waiting_.front().request);
        waiting_.pop_front();
    }
    return request;
}

std::shared_ptr<DeviceRequest> RequestQueue::try_pop() {
    std::lock_guard lock(queue_mutex_);
    return pop_locked();
}

std::shared_ptr<DeviceRequest> RequestQueue::wait_pop() {
    std::unique_lock lock(queue_mutex_);
    for (;;) {
        if (stopped_) {
            return nullptr;
        }
        if (auto request = pop_locked()) {
            return request;
        }
        queue_condition_.wait(lock);
    }
}

// Wakes nobody: requests already queued can still be popped.
void RequestQueue::close() {
    std::lock_guard lock(queue_mutex_);
    closed_ = true;
}

void RequestQueue::stop() {
    {
        std::lock_guard lock(queue_mutex_);
        stopped_ = true;
    }
    queue_condition_.notify_all();
}

RequestQueue::Drained RequestQueue::drain() {
    Drained drained;
    std::lock_guard lock(queue_mutex_);
    drained.superseded.swap(superseded_);
    for (auto& entry : waiting_) {
        drained.waiting.push_back(std::move(entry.request));
    }
    waiting_.clear();
    return drained;
}

} // namespace portix
