/*
 * Connects the library's root object to the driver thread's handlers: connect turns on USB
 * devices, subscribes a forwarder on the given executor, then returns the devices the root knows
 * now.
 */
#include "vxp_driver/thread/PortixDeviceSource.hpp"

#include "Windows/manager/CPortix.hpp"

namespace Norv::ForceFeedback {

PortixDeviceSource::PortixDeviceSource(portix::CPortix& root) : root_(root) {}

PortixDeviceSource::~PortixDeviceSource() = default;

std::vector<std::shared_ptr<portix::IDevice>>
PortixDeviceSource::connect(IDeviceEvents& events, const portix::executor& executor) {
    root_.config_set(portix::ConfigItem::UsbDevices, true);
    forwarder_ = std::make_unique<Forwarder>(events);
    forwarder_->subscribe(root_.arrival_removal_producer(), executor);
    return root_.devices();
}

} // namespace Norv::ForceFeedback
