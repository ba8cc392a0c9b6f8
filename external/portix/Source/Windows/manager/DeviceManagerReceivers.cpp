// Wireless receivers: a plugged receiver of the table becomes a receiver bus,
// at once the receiver's device and the bus of the devices paired to it.

#include "Windows/manager/DeviceManager.hpp"

#include "Windows/hid/ReceiverTable.hpp"
#include "Windows/manager/ManagerDeviceHost.hpp"
#include "receiver/MeshlinkBus.hpp"

namespace portix {

std::shared_ptr<IDevice>
DeviceManager::make_receiver_bus(const std::shared_ptr<IHardwareDevice>& hardware,
                                 std::uint32_t product_id) {
    if (!receivers_) {
        return nullptr;
    }
    const auto slots = receiver_table::receiver_kind(product_id);
    if (!slots) {
        return nullptr;
    }
    // Unlike a plain device, the receiver keeps no response cache.
    auto receiver = MeshlinkBus::create(device_host(), hardware, *slots);
    try {
        receiver->init(shared_from_this());
    } catch (...) {
        receiver->close();
        throw;
    }
    return receiver;
}

std::shared_ptr<IHardwareBus>
DeviceManager::receiver_as_bus(const std::shared_ptr<IDevice>& device) {
    return std::dynamic_pointer_cast<MeshlinkBus>(device);
}

} // namespace portix
