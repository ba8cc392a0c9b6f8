/*
 * Wires road A: the constructor installs a factory that gives each manager the road's one bus,
 * plug puts a fresh transport for the wheel on it, and unplug takes that transport off again.
 */
#include "tests/vxp_driver/end_to_end/UsbRoad.hpp"

namespace ffbtest::vxp {

const std::wstring UsbRoad::kPath = L"\\\\?\\HID#VID_2E4B&PID_1A01#Sim#{4d1e55b2}";

UsbRoad::UsbRoad()
    : scope_([bus = bus_](const std::shared_ptr<portix::DeviceManager>&) { return bus; }) {}

void UsbRoad::plug(std::shared_ptr<SimulatedWheel> wheel, bool announce,
                   std::chrono::microseconds frame_latency) {
    SimulatedTransport::Options options;
    options.id = "\\\\?\\hid#vid_2e4b&pid_1a01#sim#{4d1e55b2}";
    options.product_id = kProduct;
    options.frame_latency = frame_latency;
    transport_ = SimulatedTransport::create(wheel->device, options);
    if (announce) {
        bus_->plug(transport_);
    } else {
        bus_->set_devices({transport_});
    }
}

void UsbRoad::unplug() {
    // Has no effect when no wheel is plugged, so a second unplug does nothing.
    if (transport_) {
        transport_->set_connected(false);
        transport_->set_present(false);
        bus_->unplug(transport_);
        transport_.reset();
    }
}

} // namespace ffbtest::vxp
