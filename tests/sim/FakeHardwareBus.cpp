/*
 * Keeps the lists a test sets up and answers the bus queries from them under one mutex, returning
 * copies so callers can use them while a test changes the lists. plug and unplug change the device
 * list first and then raise their event outside the lock. This lets a handler that calls devices()
 * see the change and not block. A listing failure set by the test stays until cleared.
 */
#include "tests/sim/FakeHardwareBus.hpp"

#include "core/LastError.hpp"

#include <algorithm>
#include <utility>

namespace ffbtest {

std::vector<std::shared_ptr<portix::IHardwareDevice>> FakeHardwareBus::devices() {
    // Every call is counted, failing ones too.
    ++listings_;
    std::lock_guard lock(bus_mutex_);
    if (listing_failure_ != portix::ErrorCode::Success) {
        // A failing listing returns an empty list and sets the test's error code as the last
        // error.
        portix::set_last_error(listing_failure_, "fake listing failure", 0);
        return {};
    }
    // A good listing resets the last error, so an earlier failure does not linger.
    portix::set_last_error(portix::ErrorCode::Success, nullptr, 0);
    return devices_;
}

std::vector<std::shared_ptr<portix::IHardwareBus>> FakeHardwareBus::bluetooth_buses() {
    std::lock_guard lock(bus_mutex_);
    return bluetooth_buses_;
}

std::vector<std::shared_ptr<portix::IHardwareBus>> FakeHardwareBus::ble_buses() {
    std::lock_guard lock(bus_mutex_);
    return ble_buses_;
}

void FakeHardwareBus::set_devices(DeviceList devices) {
    std::lock_guard lock(bus_mutex_);
    devices_ = std::move(devices);
}

void FakeHardwareBus::fail_listing(portix::ErrorCode code) {
    std::lock_guard lock(bus_mutex_);
    listing_failure_ = code;
}

void FakeHardwareBus::set_bluetooth_buses(
    std::vector<std::shared_ptr<portix::IHardwareBus>> buses) {
    std::lock_guard lock(bus_mutex_);
    bluetooth_buses_ = std::move(buses);
}

void FakeHardwareBus::set_ble_buses(std::vector<std::shared_ptr<portix::IHardwareBus>> buses) {
    std::lock_guard lock(bus_mutex_);
    ble_buses_ = std::move(buses);
}

void FakeHardwareBus::plug(const std::shared_ptr<portix::IHardwareDevice>& device) {
    {
        std::lock_guard lock(bus_mutex_);
        devices_.push_back(device);
    }
    notify([device](PlugUnplug* s) { s->onPlug(device); }, "FakeHardwareBus::PlugUnplug::onPlug");
}

void FakeHardwareBus::unplug(const std::shared_ptr<portix::IHardwareDevice>& device) {
    {
        std::lock_guard lock(bus_mutex_);
        // Removes every entry holding this pointer. If the device is not listed, the list stays
        // the same, but onUnplug is still raised.
        devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
    }
    notify([device](PlugUnplug* s) { s->onUnplug(device); },
           "FakeHardwareBus::PlugUnplug::onUnplug");
}

void FakeHardwareBus::power_change(bool suspending) {
    // Power changes only raise the event; the device list is not touched.
    notify([suspending](PlugUnplug* s) { s->onPowerChange(suspending); },
           "FakeHardwareBus::PlugUnplug::onPowerChange");
}

} // namespace ffbtest
