// The device's relations to other devices: the accessory bus it may become
// and the companion devices that share its transport's events.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "device/interfaces/IAccessoryBus.hpp"

#include <algorithm>

namespace portix {

std::shared_ptr<IAccessoryBus> Device::become_accessory_bus() {
    auto self = shared_from_this();
    std::shared_ptr<IAccessoryBus> bus;
    {
        // Two features may ask at once; only one bus is ever made.
        std::lock_guard lock(accessory_bus_mutex_);
        if (accessory_bus_) {
            return accessory_bus_;
        }
        if (auto manager = manager_.lock()) {
            accessory_bus_ = host_->make_accessory_bus(manager, self);
            has_accessory_bus_.store(accessory_bus_ != nullptr);
        } else {
            set_last_error_code(ErrorCode::ShuttingDown);
        }
        bus = accessory_bus_;
    }
    // The event goes out even without a bus, so that listeners learn of the
    // attempt.
    Producer<IIDevice::AttributeChange>::notify(
        [self](IIDevice::AttributeChange* s) { s->onBecomeAccessoryBus(self); },
        "Device::AttributeChange::onBecomeAccessoryBus");
    return bus;
}

std::shared_ptr<IAccessoryBus> Device::accessory_bus() {
    std::lock_guard lock(accessory_bus_mutex_);
    return accessory_bus_;
}

void Device::remove_accessory_bus() {
    // The bus stays: asking again later returns it without a new event.
    if (!accessory_bus()) {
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
