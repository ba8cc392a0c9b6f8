/*
 * Adapts the library's root object to IDeviceSource. Its arrival and removal notifications pass
 * through a private subscriber to the IDeviceEvents given to connect.
 */
#pragma once

#include "core/Subscriber.hpp"
#include "device/interfaces/IDeviceManager.hpp"
#include "vxp_driver/thread/IDeviceSource.hpp"

#include <memory>

namespace portix {
class CPortix;
}

namespace Norv::ForceFeedback {

// The library's devices as the root object publishes them.
class PortixDeviceSource : public IDeviceSource {
public:
    explicit PortixDeviceSource(portix::CPortix& root);
    ~PortixDeviceSource() override;

    std::vector<std::shared_ptr<portix::IDevice>>
    connect(IDeviceEvents& events, const portix::executor& executor) override;

private:
    // Hands the manager's events to the driver thread's handlers.
    class Forwarder : public portix::Subscriber<portix::IIDeviceManager::ArrivalRemoval> {
    public:
        explicit Forwarder(IDeviceEvents& events) : events_(events) {}
        // The subscriber interface hands the pointer over by value, and it is passed on by
        // reference.
        void onDeviceArrival(std::shared_ptr<portix::IDevice> device) override {
            events_.onDeviceArrival(device);
        }
        void onDeviceRemoval(std::shared_ptr<portix::IDevice> device) override {
            events_.onDeviceRemoval(device);
        }

    private:
        IDeviceEvents& events_;
    };

    portix::CPortix& root_;
    // Null until connect. A second connect replaces it with a new forwarder.
    std::unique_ptr<Forwarder> forwarder_;
};

} // namespace Norv::ForceFeedback
