// Information queries, the accessory bus, companion devices and forgetting.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/Feature.hpp"

#include <cstring>

namespace portix {

future<std::string> Device::name_async() {
    {
        std::lock_guard lock(name_mutex_);
        if (name_cached_) {
            return make_ready_future(std::string(name_));
        }
    }
    std::weak_ptr<Device> weak = weak_from_this();
    return device_executor().async(
        [weak]() -> future<std::string> {
            auto device = weak.lock();
            if (!device) {
                return make_exceptional_future<std::string>(PortixExceptionDeviceRemoved());
            }
            auto name = device->transport_->name_async();
            name.via(immediate_executor());
            return name.then(
                [weak](future<std::string> f) {
                    std::string text = f.get();
                    if (auto d = weak.lock()) {
                        std::lock_guard lock(d->name_mutex_);
                        d->name_ = text;
                        d->name_cached_ = true;
                    }
                    return text;
                },
                "cache device name");
        },
        "name_async");
}

std::string Device::name() {
    return sync_get(name_async());
}

future<std::vector<std::string>> Device::paths_async() {
    return device_executor().async([this] { return transport_->paths(); }, "paths_async");
}

std::vector<std::string> Device::paths() {
    return sync_get(paths_async());
}

future<unsigned> Device::activity_async() {
    return device_executor().async([this] { return transport_->activity(); }, "activity_async");
}

unsigned Device::activity() {
    return sync_get(activity_async());
}

future<void*> Device::handle_async() {
    return device_executor().async([this] { return transport_->handle(); },
                                   "get handle on jobqueue");
}

void* Device::handle() {
    return sync_get(handle_async());
}

future<std::shared_ptr<IReceiver>> Device::receiver_async() {
    // Receivers and accessory buses are not built yet: no bus of this
    // library is a receiver, so a device is never behind one.
    return device_executor().async([] { return std::shared_ptr<IReceiver>(); }, "receiver_async");
}

std::shared_ptr<IReceiver> Device::receiver() {
    return sync_get(receiver_async());
}

future<PairingInfo> Device::pairing_info_async() {
    return make_exceptional_future<PairingInfo>(PortixExceptionWrongType());
}

future<BleArcPairing::Info> Device::ble_arc_pairing_info_async() {
    return make_exceptional_future<BleArcPairing::Info>(PortixExceptionWrongType());
}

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

void Device::forget_cache() {
    {
        std::lock_guard lock(cache_mutex_);
        cache_.clear();
    }
    cache_dirty_.store(true);
}

void Device::full_forget() {
    const bool had_configuration = has_configuration();
    feature_table_.clear();
    if (software_id_conflict_.load()) {
        choose_software_id();
    }
    software_id_conflict_.store(false);
    ping_before_next_attempt_[0].store(false);
    ping_before_next_attempt_[1].store(false);
    if (had_configuration) {
        Producer<IIDevice::ConfigChange>::notify(
            [](IIDevice::ConfigChange* s) { s->onConfigChange(); },
            "Device::Report::onConfigChange");
    }
    {
        std::lock_guard lock(configuration_mutex_);
        // Features that believed they configured the device must ask again.
        for (const auto& feature : configured_features_) {
            if (auto f = std::dynamic_pointer_cast<Feature>(feature)) {
                f->clear_configured();
            }
        }
        configured_features_.clear();
    }
    forget_cache();
    {
        std::lock_guard lock(device_info_mutex_);
        firmware_string_.clear();
        fwinfo_index_ = 0;
        fwinfo_version_ = 0;
        fwinfo_entity_ = 0;
        firmware_check_armed_.store(false);
    }
}

future<void> Device::forget_async(const char* what) {
    const bool full = what == nullptr || std::strcmp(what, "cache") == 0;
    std::weak_ptr<Device> weak = weak_from_this();
    return device_executor().async(
        [weak, full] {
            auto device = weak.lock();
            if (!device) {
                throw PortixExceptionDeviceRemoved();
            }
            if (full) {
                device->full_forget();
            } else {
                device->forget_cache();
            }
        },
        "forget_async");
}

bool Device::forget(const char* what) {
    return sync_get(forget_async(what));
}

std::string Device::firmware_string() {
    std::lock_guard lock(device_info_mutex_);
    return firmware_string_;
}

} // namespace portix
