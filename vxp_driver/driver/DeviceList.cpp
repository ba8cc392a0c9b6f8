/*
 * Keeps the driver object's devices and tells the driver thread of each arrival and removal.
 * Attaching matches a device by interface path, while detaching and lookups match by external id.
 * Both attach and detach hold the attach lock and then the list lock, so the message to the thread
 * and the list change happen as one step.
 */
#include "vxp_driver/driver/DeviceList.hpp"

#include "vxp_driver/thread/cPortixForceFeedbackThread.hpp"

namespace Norv::ForceFeedback {

DeviceList::DeviceList(std::shared_ptr<cPortixForceFeedbackThread> thread)
    : thread_(std::move(thread)) {}

// The thread is stopped here even when DirectInput never announced a device.
DeviceList::~DeviceList() {
    thread_->stop();
}

std::uint32_t DeviceList::attach_device(const DirectInput::DeviceInfo& info) {
    const std::lock_guard attach(attach_mutex_);
    // The list lock is recursive because find_device_by_path and find_device take it again while
    // it is held here.
    const std::lock_guard list(list_mutex_);
    if (const auto known = find_device_by_path(info)) {
        known->update_info(info);
        thread_->postDirectInputDeviceArrival(known);
        return known->serial_number();
    }
    // Serial numbers start at FirstSerialNumber and only grow, so a detached device's number is
    // not handed out again.
    const std::uint32_t serial = next_serial_++;
    auto device = std::make_shared<DirectInput::Device>(serial, info, thread_);
    thread_->postDirectInputDeviceArrival(device);
    devices_.push_back(std::move(device));
    return serial;
}

bool DeviceList::detach_device(const DirectInput::DeviceInfo& info) {
    const std::lock_guard attach(attach_mutex_);
    const std::lock_guard list(list_mutex_);
    const std::shared_ptr<DirectInput::Device> device = find_device(info.external_id);
    if (!device)
        return false;
    // The removal is posted while the list lock is held, before the device leaves the list.
    thread_->postDirectInputDeviceRemoval(device);
    devices_.remove(device);
    return true;
}

std::shared_ptr<DirectInput::Device> DeviceList::find_device(std::uint32_t external_id) const {
    const std::lock_guard list(list_mutex_);
    for (const auto& device : devices_) {
        if (device->external_id() == external_id)
            return device;
    }
    return nullptr;
}

std::shared_ptr<DirectInput::Device>
DeviceList::find_device_by_path(const DirectInput::DeviceInfo& info) const {
    const std::lock_guard list(list_mutex_);
    for (const auto& device : devices_) {
        if (device->has_interface_path(info.interface_path))
            return device;
    }
    return nullptr;
}

} // namespace Norv::ForceFeedback
