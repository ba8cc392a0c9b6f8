// Forgetting what the device learnt: its features, its configuration, its
// response cache and its firmware information.

#include "device/Device.hpp"

#include "core/PortixException.hpp"

#include <cstring>

namespace portix {

void Device::forget_cache() {
    cache_.clear();
}

void Device::full_forget() {
    const bool had_configuration = has_configuration();
    feature_table_.clear();
    software_id_.choose();
    software_id_.clear_conflict();
    retry_.clear_pings();
    if (had_configuration) {
        Producer<IIDevice::ConfigChange>::notify(
            [](IIDevice::ConfigChange* s) { s->onConfigChange(); },
            "Device::Report::onConfigChange");
    }
    // Features that believed they configured the device must ask again.
    cookie_.clear_configured();
    forget_cache();
    firmware_.forget();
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

} // namespace portix
