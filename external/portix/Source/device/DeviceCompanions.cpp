// The device's relations to other devices: the accessory bus it may become
// and the companion devices that share its transport's events.

#include "device/Device.hpp"

#include "core/LastError.hpp"

#include <algorithm>

namespace portix {

std::shared_ptr<IAccessoryBus> Device::become_accessory_bus() {
    if (accessory_bus_) {
        return accessory_bus_;
    }
    // The accessory bus class is not built yet; behave as when the manager
    // is gone: no bus, but the event is still published.
    set_last_error_code(ErrorCode::ShuttingDown);
    auto self = shared_from_this();
    Producer<IIDevice::AttributeChange>::notify(
        [self](IIDevice::AttributeChange* s) { s->onBecomeAccessoryBus(self); },
        "Device::AttributeChange::onBecomeAccessoryBus");
    return nullptr;
}

void Device::remove_accessory_bus() {
    if (!accessory_bus_) {
        return;
    }
    auto self = shared_from_this();
    Producer<IIDevice::AttributeChange>::notify(
        [self](IIDevice::AttributeChange* s) { s->onRemoveAccessoryBus(self); },
        "Device::AttributeChange::onRemoveAccessoryBus");
}

void Device::add_companion_device(std::shared_ptr<IDevice> other) {
    if (!other) {
        return;
    }
    bool known = false;
    for (const auto& weak : companions_) {
        if (auto companion = weak.lock();
            companion && companion->hardware_id() == other->hardware_id()) {
            known = true;
            break;
        }
    }
    if (!known) {
        std::erase_if(companions_, [](const std::weak_ptr<IDevice>& w) { return w.expired(); });
        companions_.push_back(other);
    }
    if (set_up_) {
        other->connected_async().ignore();
    }
}

} // namespace portix
