// A scriptable portix::IHardwareBus: the test sets the devices it lists, makes
// its listing fail, and plugs, unplugs and powers devices by hand. Events are
// notified on the calling thread; each subscriber's executor decides where
// its handler runs.
#pragma once

#include "core/ErrorCode.hpp"
#include "device/interfaces/IHardwareBus.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ffbtest {

class FakeHardwareBus : public portix::IHardwareBus,
                        public std::enable_shared_from_this<FakeHardwareBus> {
public:
    using DeviceList = std::vector<std::shared_ptr<portix::IHardwareDevice>>;

    std::vector<std::shared_ptr<portix::IHardwareDevice>> devices() override;
    std::vector<std::shared_ptr<portix::IHardwareBus>> bluetooth_buses() override;
    std::vector<std::shared_ptr<portix::IHardwareBus>> ble_buses() override;

    // What devices() answers from now on.
    void set_devices(DeviceList devices);
    // devices() answers empty with this last error until cleared (Success).
    void fail_listing(portix::ErrorCode code);
    void set_bluetooth_buses(std::vector<std::shared_ptr<portix::IHardwareBus>> buses);
    void set_ble_buses(std::vector<std::shared_ptr<portix::IHardwareBus>> buses);

    // Adds the device to the list and raises onPlug.
    void plug(const std::shared_ptr<portix::IHardwareDevice>& device);
    // Takes the device off the list and raises onUnplug.
    void unplug(const std::shared_ptr<portix::IHardwareDevice>& device);
    void power_change(bool suspending);

    int listing_count() const { return listings_.load(); }
    unsigned plug_subscribers() { return subscriber_count(); }

private:
    mutable std::mutex bus_mutex_; // guards the fields below
    DeviceList devices_;
    portix::ErrorCode listing_failure_ = portix::ErrorCode::Success;
    std::vector<std::shared_ptr<portix::IHardwareBus>> bluetooth_buses_;
    std::vector<std::shared_ptr<portix::IHardwareBus>> ble_buses_;
    std::atomic<int> listings_{0};
};

} // namespace ffbtest
