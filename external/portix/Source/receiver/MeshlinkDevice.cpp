/*
 * MeshlinkDevice presents one paired slot of a receiver as a hardware device of its own, sharing
 * the bus's job queue and holding the bus only weakly. The bus passes it reads, writes and
 * traffic. Reads are forwarded with byte 1 rewritten to 0xFF, while outgoing writes get slot + 1
 * stamped into byte 1 and go through the bus's monitored send. The bus calls onConnect and
 * onDisconnect to keep the link flag current, and writes are refused while it is down. Pairing
 * records are fetched through the bus once and cached. Failures caused by the receiver
 * disappearing are reported uniformly as DeviceRemoved.
 */
#include "receiver/MeshlinkDevice.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "core/immediate_executor.hpp"
#include "core/make_ready_future.hpp"
#include "device/HardwareEventForwarding.hpp"
#include "receiver/MeshlinkBus.hpp"

namespace portix {

namespace {

template <class T>
future<T> removed_future() {
    // The error is recorded for callers that check the last error code, and also carried in the
    // failed future.
    set_last_error_code(ErrorCode::DeviceRemoved);
    return make_exceptional_future<T>(PortixExceptionDeviceRemoved());
}

// The bus hands a read's answer on through its own executor, which fails the
// read when the receiver goes away before that: capture_expired once the bus
// is gone, job_queue_stopped once its queue has stopped. The caller then gets
// the DeviceRemoved it gets when the receiver was gone before it asked, not an
// error that depends on timing. Any other failure passes through as it is.
template <class T>
future<T> removed_if_receiver_gone(future<T> read, std::weak_ptr<MeshlinkBus> bus) {
    read.via(immediate_executor());
    return read.then(
        [bus = std::move(bus)](future<T> done) -> T {
            try {
                return done.get();
            } catch (const executor_error& e) {
                const bool executor_gone =
                    e.code == static_cast<int>(executor_errc::capture_expired) ||
                    e.code == static_cast<int>(executor_errc::job_queue_stopped);
                // Only an executor failure together with an expired bus counts as removal. An
                // executor error while the bus still lives is rethrown unchanged.
                if (executor_gone && bus.expired()) {
                    throw PortixExceptionDeviceRemoved();
                }
                throw;
            }
        },
        "receiver gone: device removed");
}

// The first record received is kept for the device's life; later callers
// and concurrent ones all get that one.
template <class Record>
future<Record> cached_record(std::mutex& mutex, Record& record, bool& stored, future<Record> read,
                             const std::shared_ptr<MeshlinkDevice>& self, const char* label) {
    // The lambda holds references to the device's own members; the read is tied to a weak
    // reference to the device.
    read.via(self->job_queue());
    read.with_weakref(std::weak_ptr<MeshlinkDevice>(self));
    return read.then(
        [&mutex, &record, &stored](future<Record> done) {
            Record received = done.get();
            std::lock_guard lock(mutex);
            // If two reads race, both fetch, but only the first one to finish is stored; the other
            // caller gets that stored copy too.
            if (!stored) {
                record = std::move(received);
                stored = true;
            }
            return record;
        },
        label);
}

} // namespace

MeshlinkDevice::MeshlinkDevice(const std::shared_ptr<MeshlinkBus>& bus, int slot, int product_id,
                               int device_type, int protocol, bool link)
    : bus_(bus), id_(bus->hardware_id() + ":" + std::to_string(slot)), slot_(slot),
      product_id_(product_id), device_type_(device_type), protocol_(protocol), link_(link) {
    // The device uses the bus's job queue, so its jobs and the bus's run in one queue.
    set_job_queue(bus->job_queue());
}

void MeshlinkDevice::onConnect() {
    link_.store(true);
    auto self = shared_from_this();
    Producer<IIHardwareDevice::Connect>::notify(
        [self](IIHardwareDevice::Connect* s) { s->onConnect(self); },
        "MeshlinkDevice::Connect::onConnect");
}

void MeshlinkDevice::onDisconnect() {
    link_.store(false);
    // The removed flag stays set until the next write gets past its link check.
    removed_.store(true);
    auto self = shared_from_this();
    // FastDisconnect subscribers hear of the loss before Connect subscribers receive onDisconnect.
    Producer<IIHardwareDevice::FastDisconnect>::notify(
        [](IIHardwareDevice::FastDisconnect* s) { s->onFastDisconnect(); },
        "MeshlinkDevice::FastDisconnect::onFastDisconnect");
    Producer<IIHardwareDevice::Connect>::notify(
        [self](IIHardwareDevice::Connect* s) { s->onDisconnect(self); },
        "MeshlinkDevice::Connect::onDisconnect");
}

void MeshlinkDevice::onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                            DeviceInterface channel) {
    // The protocol layer above sees the device as if it were attached directly.
    if (report.size() >= 2) {
        // A report from slot 3 arrives with byte 1 = 3 and is forwarded with 0xFF.
        report[1] = 0xFF;
    }
    hardware_events::forward_read(*this, std::move(report), os_error, length, channel,
                                  "MeshlinkDevice::Read::onRead");
}

void MeshlinkDevice::onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned value) {
    hardware_events::forward_traffic_read(*this, std::move(report), code, value,
                                          "MeshlinkDevice::Write::onTrafficRead");
}

void MeshlinkDevice::onWrite(std::vector<Byte> report, ErrorCode code, unsigned value) {
    hardware_events::forward_write(*this, std::move(report), code, value,
                                   "MeshlinkDevice::Write::onWrite");
}

void MeshlinkDevice::on_subscribe(IIHardwareDevice::Write*) {
    if (auto bus = bus_.lock()) {
        bus->subscribe_traffic();
    }
}

future<void> MeshlinkDevice::write_async(std::vector<Byte> report, bool blocking, DeviceInterface) {
    if (report.size() < 2) {
        // No room for the device index: the receiver could not route it.
        set_last_error_code(ErrorCode::WriteTooShort);
        return make_exceptional_future<void>(PortixExceptionWriteTooShort());
    }
    // Slot 2 is addressed as index 3. The checks run in this order: size first, then whether the
    // bus still exists, then the link.
    report[1] = static_cast<Byte>(slot_ + 1);
    auto bus = bus_.lock();
    if (!bus) {
        return removed_future<void>();
    }
    if (!link_.load()) {
        set_last_error_code(ErrorCode::NotConnected);
        return make_exceptional_future<void>(PortixExceptionNotConnected());
    }
    // The removed flag is cleared only once the write has passed both the bus check and the link
    // check.
    removed_.store(false);
    return bus->send_monitored_async(std::move(report), blocking);
}

std::weak_ptr<IHardwareBus> MeshlinkDevice::bus() {
    if (auto bus = bus_.lock()) {
        return std::static_pointer_cast<IHardwareBus>(bus);
    }
    return {};
}

std::string MeshlinkDevice::name() {
    // This blocks the calling thread until the name read finishes, and rethrows its failure.
    return name_async().get();
}

future<std::string> MeshlinkDevice::name_async() {
    auto bus = bus_.lock();
    if (!bus) {
        return make_exceptional_future<std::string>(PortixExceptionDeviceRemoved());
    }
    auto self = shared_from_this();
    auto read = bus->get_devname(slot_);
    // The result is handed on through the device's job queue, tied to a weak reference to the
    // device.
    read.via(job_queue());
    read.with_weakref(std::weak_ptr<MeshlinkDevice>(self));
    return removed_if_receiver_gone(
        read.then([](future<std::string> done) { return done.get(); }, "return device name"), bus_);
}

void* MeshlinkDevice::handle() {
    // The receiver's handle, asked of its hardware device directly: a round
    // trip through the receiver's job queue would wait on the very queue that
    // runs the paired device's own jobs.
    if (auto bus = bus_.lock()) {
        return bus->receiver_hardware()->handle();
    }
    return nullptr;
}

future<PairingInfo> MeshlinkDevice::pairing_info_async() {
    {
        // The fast path returns the cached record without touching the bus.
        std::lock_guard lock(pairing_mutex_);
        if (pairing_stored_) {
            return make_ready_future(pairing_);
        }
    }
    auto bus = bus_.lock();
    if (!bus) {
        return make_exceptional_future<PairingInfo>(PortixExceptionDeviceRemoved());
    }
    return removed_if_receiver_gone(cached_record(pairing_mutex_, pairing_, pairing_stored_,
                                                  bus->get_pairing_info(slot_), shared_from_this(),
                                                  "save pairing info"),
                                    bus_);
}

future<BleArcPairing::Info> MeshlinkDevice::ble_arc_pairing_info_async() {
    {
        std::lock_guard lock(arc_pairing_mutex_);
        if (arc_pairing_stored_) {
            return make_ready_future(arc_pairing_);
        }
    }
    auto bus = bus_.lock();
    if (!bus) {
        return make_exceptional_future<BleArcPairing::Info>(PortixExceptionDeviceRemoved());
    }
    return removed_if_receiver_gone(cached_record(arc_pairing_mutex_, arc_pairing_,
                                                  arc_pairing_stored_,
                                                  bus->get_ble_arc_pairing_info(slot_),
                                                  shared_from_this(), "save arc pairing info"),
                                    bus_);
}

future<void> MeshlinkDevice::set_receiver_sp_bit_async() {
    if (auto bus = bus_.lock()) {
        // Both receiver-wide operations go straight to the bus. Without a bus they fail with
        // DeviceRemoved and set the last error.
        return bus->set_sp_bit_async();
    }
    return removed_future<void>();
}

future<void> MeshlinkDevice::shut_down_receiver_async() {
    if (auto bus = bus_.lock()) {
        return bus->device_shutdown_async();
    }
    return removed_future<void>();
}

} // namespace portix
