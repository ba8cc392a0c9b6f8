/*
 * Stands for one accessory behind the parent as a hardware device. Writes go out through the
 * parent with byte 1 set to the accessory's slot, and reports the bus routes here come back with
 * byte 1 set to 0xFF before they reach subscribers. The device holds the bus weakly, so a bus or
 * parent that is gone turns writes into DeviceRemoved failures. The bus sets connected_ through
 * onConnect and onDisconnect, and it gates writes. Subscribing to its Write events asks the bus to
 * start relaying the parent's write outcomes.
 */
#include "transports/AccessoryDevice.hpp"

#include "core/LastError.hpp"
#include "core/make_ready_future.hpp"
#include "device/HardwareEventForwarding.hpp"
#include "device/interfaces/IDevice.hpp"
#include "transports/AccessoryBus.hpp"

#include <utility>

namespace portix {

AccessoryDevice::AccessoryDevice(const std::shared_ptr<AccessoryBus>& bus,
                                 const std::shared_ptr<IDevice>& parent, int slot, bool connected,
                                 int product_id, std::string name, int report_size)
    : id_(parent->hardware_id() + ":" + std::to_string(slot)), bus_(bus), slot_(slot),
      product_id_(product_id), name_(std::move(name)), report_size_(report_size),
      connected_(connected) {
    // Jobs run on the bus's queue, which is the manager's queue when the bus has one.
    set_job_queue(bus->IHardwareBus::job_queue());
}

AccessoryDevice::~AccessoryDevice() = default;

future<void> AccessoryDevice::write_async(std::vector<Byte> report, bool blocking,
                                          DeviceInterface /*channel*/) {
    // Byte 1 is overwritten below, so a report needs at least two bytes.
    if (report.size() < 2) {
        // No device index to address the accessory with.
        set_last_error(ErrorCode::WriteTooShort, "accessory frame without a device index", 0);
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    // Whatever byte 1 the caller set is replaced by the slot, the device index that reaches this
    // accessory on the parent.
    report[1] = static_cast<Byte>(slot_);
    const auto bus = bus_.lock();
    if (!bus) {
        set_last_error_code(ErrorCode::DeviceRemoved);
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    // Writes fail with NotConnected until the accessory is made connected or the bus calls
    // onConnect.
    if (!connected_.load()) {
        set_last_error_code(ErrorCode::NotConnected);
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    // Passing the checks clears the removed flag that onDisconnect set.
    removed_.store(false);
    if (auto parent = bus->receiver_device()) {
        return parent->send_monitored_async(std::move(report), blocking);
    }
    // A parent that goes away between the checks fails with the exception directly, without
    // setting the last error.
    return make_exceptional_future<void>(PortixExceptionDeviceRemoved());
}

std::weak_ptr<IHardwareBus> AccessoryDevice::bus() {
    if (auto bus = bus_.lock()) {
        return std::static_pointer_cast<IHardwareBus>(bus);
    }
    return {};
}

future<std::string> AccessoryDevice::name_async() {
    return make_ready_future(name_);
}

void* AccessoryDevice::handle() {
    const auto bus = bus_.lock();
    const auto parent = bus ? bus->receiver_device() : nullptr;
    // The parent's handle, or null when the bus or the parent is gone.
    return parent ? parent->handle() : nullptr;
}

std::map<int, int> AccessoryDevice::report_lengths() {
    // Only report id 1 is listed, one byte shorter than report_size_: a size of 20 gives {1: 19}.
    return {{1, report_size_ - 1}};
}

void AccessoryDevice::onConnect() {
    connected_.store(true);
    // weak_from_this is empty when no shared pointer owns this object, and then no Connect event
    // is raised.
    if (auto self = weak_from_this().lock()) {
        Producer<IIHardwareDevice::Connect>::notify(
            [self](IIHardwareDevice::Connect* s) { s->onConnect(self); },
            "AccessoryDevice::Connect::onConnect");
    }
}

void AccessoryDevice::onDisconnect() {
    connected_.store(false);
    removed_.store(true);
    // FastDisconnect carries no device, so it is raised even without an owning shared pointer, and
    // before the Connect disconnect event.
    Producer<IIHardwareDevice::FastDisconnect>::notify(
        [](IIHardwareDevice::FastDisconnect* s) { s->onFastDisconnect(); },
        "AccessoryDevice::FastDisconnect::onFastDisconnect");
    if (auto self = weak_from_this().lock()) {
        Producer<IIHardwareDevice::Connect>::notify(
            [self](IIHardwareDevice::Connect* s) { s->onDisconnect(self); },
            "AccessoryDevice::Connect::onDisconnect");
    }
}

void AccessoryDevice::onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                             DeviceInterface channel) {
    if (report.size() >= 2) {
        // Byte 1 becomes 0xFF, the index that on the parent means the device itself, so
        // subscribers see no slot number.
        report[1] = 0xFF;
    }
    hardware_events::forward_read(*this, std::move(report), os_error, length, channel,
                                  "AccessoryDevice::Read::onRead");
}

void AccessoryDevice::onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    hardware_events::forward_traffic_read(*this, std::move(report), code, os_error,
                                          "AccessoryDevice::Write::onTrafficRead");
}

void AccessoryDevice::onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    hardware_events::forward_write(*this, std::move(report), code, os_error,
                                   "AccessoryDevice::Write::onWrite");
}

bool AccessoryDevice::same_identity(int product_id, const std::string& name,
                                    int report_size) const {
    // All three must match for the bus to keep this object instead of replacing it.
    return product_id == product_id_ && name == name_ && report_size == report_size_;
}

void AccessoryDevice::on_subscribe(IIHardwareDevice::Write* /*subscriber*/) {
    // Any subscription to Write asks the bus to relay the parent's write outcomes.
    if (auto bus = bus_.lock()) {
        bus->subscribe_traffic();
    }
}

} // namespace portix
