#pragma once

// Fetches a device's feature of interface type T synchronously. Must not run
// on an executor that has to deliver the device's answer.

#include <memory>
#include <typeinfo>

#include "core/LastError.hpp"
#include "core/future.hpp"
#include "device/interfaces/IDevice.hpp"
#include "features/framework/IFeature.hpp"

namespace portix {

// Empty on failure: the lookup's failure, or Failure "cannot cast feature to
// proper type", is left as the thread's last error.
template <class T>
std::shared_ptr<T> get_feature(const std::shared_ptr<IDevice>& device, int kind) {
    if (!device) {
        set_last_error_code(ErrorCode::DeviceRemoved);
        return {};
    }
    std::shared_ptr<IFeature> feature = sync_get(device->feature_by_type_async(typeid(T), kind));
    if (!feature) {
        return {};
    }
    auto typed = std::dynamic_pointer_cast<T>(feature);
    if (!typed) {
        set_last_error(ErrorCode::Failure, "cannot cast feature to proper type", 0);
    }
    return typed;
}

} // namespace portix
