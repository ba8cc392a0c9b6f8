// Devices that carry accessories: their accessory buses join the manager's
// buses while the role lasts.

#include "Windows/manager/DeviceManager.hpp"

#include "transports/AccessoryBus.hpp"

namespace portix {

std::shared_ptr<IHardwareBus>
DeviceManager::accessory_as_bus(const std::shared_ptr<IDevice>& device) {
    return std::dynamic_pointer_cast<IHardwareBus>(device->accessory_bus());
}

void DeviceManager::onBecomeAccessoryBus(std::shared_ptr<IDevice> device) {
    if (auto bus = accessory_as_bus(device)) {
        onPlugHandler(bus).ignore();
    }
}

void DeviceManager::onRemoveAccessoryBus(std::shared_ptr<IDevice> device) {
    if (auto bus = accessory_as_bus(device)) {
        remove_devices(bus);
        // The parent is made again from scratch, without the role.
        reconnect_buses().ignore();
    }
}

} // namespace portix
