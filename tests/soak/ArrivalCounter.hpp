#pragma once
// Counts what the library's root announces, for the soak and the end-to-end
// tests.

#include "device/interfaces/IDeviceManager.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace ffbtest::soak {

// Arrivals and removals of the root, holding the devices only weakly.
class ArrivalCounter : public portix::IIDeviceManager::ArrivalRemoval {
public:
    void onDeviceArrival(std::shared_ptr<portix::IDevice> device) override {
        std::lock_guard lock(counter_mutex_);
        ++arrivals_;
        devices_.push_back(device);
    }
    void onDeviceRemoval(std::shared_ptr<portix::IDevice>) override {
        std::lock_guard lock(counter_mutex_);
        ++removals_;
    }
    int arrivals() {
        std::lock_guard lock(counter_mutex_);
        return arrivals_;
    }
    int removals() {
        std::lock_guard lock(counter_mutex_);
        return removals_;
    }
    std::shared_ptr<portix::IDevice> latest() {
        std::lock_guard lock(counter_mutex_);
        return devices_.empty() ? nullptr : devices_.back().lock();
    }
    // Devices announced that are still alive; forgets the dead ones.
    int alive() {
        std::lock_guard lock(counter_mutex_);
        std::erase_if(devices_, [](const auto& d) { return d.expired(); });
        return static_cast<int>(devices_.size());
    }

private:
    std::mutex counter_mutex_; // guards the fields below
    int arrivals_ = 0;
    int removals_ = 0;
    std::vector<std::weak_ptr<portix::IDevice>> devices_;
};

} // namespace ffbtest::soak
