// Information queries, answered by the transport on the device executor.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "device/interfaces/IAccessoryBus.hpp"
#include "device/interfaces/IPairedTransport.hpp"
#include "device/interfaces/IReceiver.hpp"
#include "features/framework/Feature.hpp"

namespace portix {

// The name is asked of the transport once and then served from the cache under name_mutex_;
// callers that miss the cache at the same time each ask the transport, and the last answer is
// kept.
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
            // A device already destroyed fails with DeviceRemoved rather than returning an empty
            // name.
            if (!device) {
                return make_exceptional_future<std::string>(PortixExceptionDeviceRemoved());
            }
            auto name = device->transport_->name_async();
            name.via(immediate_executor());
            return name.then(
                [weak](future<std::string> f) {
                    // A failed transport read rethrows here, so nothing is cached and the next
                    // call asks again.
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

// Each blocking getter waits on its async form, which reads the transport on the device executor.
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
    std::weak_ptr<Device> weak = weak_from_this();
    return device_executor().async(
        [weak]() -> std::shared_ptr<IReceiver> {
            auto device = weak.lock();
            if (!device) {
                // A destroyed device yields null rather than an error.
                return nullptr;
            }
            // The bus of a device behind a receiver is the receiver itself.
            return std::dynamic_pointer_cast<IReceiver>(device->transport_->bus().lock());
        },
        "receiver_async");
}

std::shared_ptr<IReceiver> Device::receiver() {
    return sync_get(receiver_async());
}

bool Device::is_receiver() {
    return dynamic_cast<IReceiver*>(this) != nullptr;
}

// When accessory_bus returns a bus, its cast is returned as is, even if null; only without a bus
// is the device itself cast.
std::shared_ptr<IReceiver> Device::as_receiver() {
    // An accessory bus answers with its receiver part.
    if (auto bus = accessory_bus()) {
        return std::dynamic_pointer_cast<IReceiver>(bus);
    }
    return std::dynamic_pointer_cast<IReceiver>(shared_from_this());
}

// A device that is not a receiver matches no kind.
bool Device::is_receiver_of_kind(int kind) {
    auto* self = dynamic_cast<IReceiver*>(this);
    return self != nullptr && self->receiver_kind() == kind;
}

// Only connection type 1 can be behind a receiver; the receiver lookup then blocks on the device
// executor.
bool Device::behind_receiver_of_kind(int kind) {
    if (connection_type_ != 1) {
        return false;
    }
    auto receiver_of_device = receiver();
    return receiver_of_device && receiver_of_device->receiver_kind() == kind;
}

future<PairingInfo> Device::pairing_info_async() {
    // A transport without pairing fails at once with WrongType, before any work reaches the
    // executor.
    auto paired = std::dynamic_pointer_cast<IPairedTransport>(transport_);
    if (!paired) {
        return make_exceptional_future<PairingInfo>(PortixExceptionWrongType());
    }
    return device_executor().async([paired] { return paired->pairing_info_async(); },
                                   "pairing_info_async");
}

future<BleArcPairing::Info> Device::ble_arc_pairing_info_async() {
    auto paired = std::dynamic_pointer_cast<IPairedTransport>(transport_);
    if (!paired) {
        return make_exceptional_future<BleArcPairing::Info>(PortixExceptionWrongType());
    }
    return device_executor().async([paired] { return paired->ble_arc_pairing_info_async(); },
                                   "ble_arc_pairing_info_async");
}

} // namespace portix
