#pragma once

#include "core/slim_mutex.hpp"
#include "device/interfaces/IDevice.hpp"

#include <list>
#include <memory>

namespace portix {

class DeviceRequest;

// The requests waiting for the write thread. Superseded requests leave first
// (they only need completing as cancelled); the others leave by priority, in
// submission order within one priority. A request submitted with a check
// supersedes the equivalent ones already waiting.
class RequestQueue {
public:
    struct Drained {
        std::list<std::shared_ptr<DeviceRequest>> waiting;
        std::list<std::shared_ptr<DeviceRequest>> superseded;
    };

    // Queues `request`; false when the queue is closed and the request was not taken.
    bool push(std::shared_ptr<DeviceRequest> request, int priority, const RequestCheck& check);
    // The next request, or empty when none waits.
    std::shared_ptr<DeviceRequest> try_pop();
    // Waits for the next request; empty once the queue is stopped.
    std::shared_ptr<DeviceRequest> wait_pop();

    // Refuses every later push.
    void close();
    // Wakes every waiter; wait_pop answers empty from now on.
    void stop();
    // Takes every request still waiting.
    Drained drain();

private:
    struct Waiting {
        std::shared_ptr<DeviceRequest> request;
        int priority;
    };

    void supersede_equivalents(DeviceRequest& request, const RequestCheck& check);
    std::shared_ptr<DeviceRequest> pop_locked();

    slim_mutex queue_mutex_; // guards everything below
    slim_condition_variable queue_condition_;
    std::list<Waiting> waiting_;
    std::list<std::shared_ptr<DeviceRequest>> superseded_;
    bool closed_ = false;
    bool stopped_ = false;
};

} // namespace portix
