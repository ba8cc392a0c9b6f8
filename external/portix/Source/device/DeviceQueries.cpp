// Information queries, answered by the transport on the device executor.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/Feature.hpp"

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

} // namespace portix
