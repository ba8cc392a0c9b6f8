#pragma once

#include "core/IExecutor.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace portix {

// Runs jobs on a thread the library does not own: post records the job under
// a number and hands the number to the owner's delivery function; the owner
// calls run with it on its own thread.
class runloop_executor_impl : public IExecutor,
                              public std::enable_shared_from_this<runloop_executor_impl> {
public:
    void post(job j) override;

    void enable_delivery_tracking();
    void set_delivery(std::function<void(unsigned)> delivery);
    void run(unsigned id);
    void stop();

private:
    // Switched on before the first post; atomic so that a late switch is
    // still no data race.
    std::atomic<bool> tracking_{false};

    std::mutex tracking_mutex_; // guards in_flight_ and tracking_stopped_
    std::condition_variable wake_;
    int in_flight_ = 0;
    bool tracking_stopped_ = false;

    std::mutex mutex_; // guards everything below
    bool has_delivery_ = false;
    bool stopped_ = false;
    std::function<void(unsigned)> delivery_;
    unsigned next_id_ = 0;
    std::map<unsigned, std::shared_ptr<job>> pending_;
};

} // namespace portix
