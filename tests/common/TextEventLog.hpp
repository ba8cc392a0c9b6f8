// Events as text in the order of delivery, with the devices they named, for a
// test to wait for and compare. A subscriber derives from it and adds a line
// for each event it receives, on whatever thread delivers it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ffbtest {

template <class Device>
class TextEventLog {
public:
    // Waits until `count` events were logged; false after `limit`.
    bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(log_mutex_);
        return changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
    }
    std::vector<std::string> events() {
        std::lock_guard lock(log_mutex_);
        return events_;
    }
    std::vector<std::shared_ptr<Device>> devices() {
        std::lock_guard lock(log_mutex_);
        return devices_;
    }
    // The device the `index`th event that named one named; null when fewer
    // came (a test ASSERTs it before use).
    std::shared_ptr<Device> device(std::size_t index) {
        std::lock_guard lock(log_mutex_);
        return index < devices_.size() ? devices_[index] : nullptr;
    }

protected:
    void add(std::string event, std::shared_ptr<Device> device = nullptr) {
        std::lock_guard lock(log_mutex_);
        events_.push_back(std::move(event));
        if (device) {
            devices_.push_back(std::move(device));
        }
        changed_.notify_all();
    }

    std::mutex log_mutex_; // guards the fields below and those a derived log adds

private:
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<std::shared_ptr<Device>> devices_;
};

} // namespace ffbtest
