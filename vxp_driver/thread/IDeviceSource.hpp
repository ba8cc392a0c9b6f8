#pragma once

#include "core/executor.hpp"

#include <memory>
#include <vector>

namespace portix {
class IDevice;
}

namespace Norv::ForceFeedback {

// Receives the library's device arrivals and removals.
class IDeviceEvents {
public:
    virtual ~IDeviceEvents() = default;
    virtual void onDeviceArrival(const std::shared_ptr<portix::IDevice>& device) = 0;
    virtual void onDeviceRemoval(const std::shared_ptr<portix::IDevice>& device) = 0;
};

// Where the driver thread learns of the library's devices: the library's
// root object in the product, a fake in tests.
class IDeviceSource {
public:
    // Unsubscribes what connect subscribed.
    virtual ~IDeviceSource() = default;

    // Has the library take USB devices, subscribes `events` to arrivals and
    // removals, delivered on `executor`, and returns the devices known now.
    virtual std::vector<std::shared_ptr<portix::IDevice>>
    connect(IDeviceEvents& events, const portix::executor& executor) = 0;
};

} // namespace Norv::ForceFeedback
