/*
 * Keeps the driver's wheels and pairs each wheel's DirectInput device with its library device,
 * whichever arrives first. Every step reads or changes wheels_ under wheels_mutex_. Adding a side
 * first looks for a wheel to tie it to through pairing_ and interface paths, and only otherwise
 * appends a new wheel. Removing a side clears it from its wheel and then drops wheels left with
 * neither side.
 */
#include "vxp_driver/wheel/WheelRegistry.hpp"

#include "vxp_driver/wheel/DeviceTreePairing.hpp"

#include <algorithm>

namespace Norv::Portix {

// A null pairing falls back to DeviceTreePairing, so pairing_ is never null and the same_wheel
// calls below need no check.
WheelRegistry::WheelRegistry(std::shared_ptr<IWheelPairing> pairing)
    : pairing_(pairing ? std::move(pairing) : std::make_shared<DeviceTreePairing>()) {}

std::shared_ptr<IWheel> WheelRegistry::findWheel(std::uint32_t serial) {
    std::lock_guard lock(wheels_mutex_);
    for (const auto& wheel : wheels_) {
        // A wheel with neither side is skipped even if drop_empty has not yet removed it.
        if (wheel->empty()) {
            continue;
        }
        const auto device = wheel->direct_input();
        if (device && device->serial_number() == serial) {
            return wheel;
        }
    }
    return nullptr;
}

void WheelRegistry::addDirectInputDevice(
    const std::shared_ptr<DirectInput::IDirectInputDevice>& device) {
    if (!device) {
        return;
    }
    const std::wstring path = device->info().interface_path;
    std::lock_guard lock(wheels_mutex_);
    for (const auto& wheel : wheels_) {
        const auto known = wheel->direct_input();
        // The same device announced again: the wheel takes the new object and keeps its library
        // side.
        if (known && known->same_device(*device)) {
            wheel->set_direct_input(device);
            return;
        }
        // A DirectInput device with an external id is never paired with a library device; the loop
        // moves on to the next wheel.
        if (known && known->info().has_external_id()) {
            continue;
        }
        const auto portix = wheel->portix_device();
        // An empty interface path never pairs, so such a device gets a wheel of its own.
        if (portix && !path.empty() && pairing_->same_wheel(*portix, path)) {
            wheel->set_direct_input(device);
            return;
        }
    }
    wheels_.push_back(Device::from_direct_input(device));
}

void WheelRegistry::removeDirectInputDevice(
    const std::shared_ptr<DirectInput::IDirectInputDevice>& device) {
    if (!device) {
        return;
    }
    std::lock_guard lock(wheels_mutex_);
    for (const auto& wheel : wheels_) {
        const auto known = wheel->direct_input();
        if (known && known->same_device(*device)) {
            // Only the DirectInput side goes; a wheel still holding a library device stays listed.
            wheel->clear_direct_input();
        }
    }
    drop_empty();
}

void WheelRegistry::addPortixDevice(const std::shared_ptr<portix::IDevice>& device,
                                    const portix::safe_executor& events) {
    if (!device) {
        return;
    }
    {
        std::lock_guard lock(wheels_mutex_);
        for (const auto& wheel : wheels_) {
            const auto portix = wheel->portix_device();
            if (portix == device) {
                return;
            }
            if (portix) {
                // A wheel that already has a library device is never a pairing candidate.
                continue;
            }
            const auto known = wheel->direct_input();
            if (known && !known->info().interface_path.empty() &&
                pairing_->same_wheel(*device, known->info().interface_path)) {
                wheel->attach_portix(device, events);
                return;
            }
        }
    }
    // Fetching the features talks to the wheel: not under the lock.
    if (auto wheel = Device::from_portix(device, events)) {
        std::lock_guard lock(wheels_mutex_);
        wheels_.push_back(std::move(wheel));
    }
}

void WheelRegistry::removePortixDevice(const std::shared_ptr<portix::IDevice>& device) {
    std::lock_guard lock(wheels_mutex_);
    for (const auto& wheel : wheels_) {
        if (wheel->portix_device() == device) {
            wheel->clear_portix();
        }
    }
    drop_empty();
}

std::vector<std::shared_ptr<Device>> WheelRegistry::wheels() const {
    std::lock_guard lock(wheels_mutex_);
    // A copy, so callers can iterate it without holding the lock.
    return wheels_;
}

void WheelRegistry::drop_empty() {
    // erase_if keeps the remaining wheels in arrival order.
    std::erase_if(wheels_, [](const std::shared_ptr<Device>& wheel) { return wheel->empty(); });
}

} // namespace Norv::Portix
