/*
 * Presents one device of the pairing bus while its hardware handles come and go. It holds a
 * primary handle, an optional second Bluetooth LE interface and, for Bluetooth devices, the
 * stack's device, whose connect, disconnect and unpair events drive its state. The handles,
 * connected_, opened_, the radio and the forwarding flags are guarded by state_mutex_, while
 * bluetooth_connected_ is an atomic set by the fast events. Listeners subscribing to this device
 * set forwarding flags, which are replayed onto each new handle, and events from the handles are
 * raised again as this device's own. Radio changes and unpairing are passed to the bus, which acts
 * on them later on its queue.
 */
#include "transports/PairingDevice.hpp"

#include "core/LastError.hpp"
#include "core/immediate_executor.hpp"
#include "core/make_ready_future.hpp"
#include "device/HardwareEventForwarding.hpp"
#include "transports/PairingBus.hpp"

#include <utility>

namespace portix {

namespace {

constexpr int transport_bluetooth_le = 3;
constexpr int interface_vxp_characteristic = 4;
// device_index() value for a device using the VXP characteristic. The constructor also compares a
// primary handle's device_index() with it when there is no Bluetooth device.
constexpr int device_index_vxp_characteristic = 2;
// device_index() value for a Bluetooth LE device using the HID interface.
constexpr int device_index_ble_hid = 1;

} // namespace

// The only way to build one. start() runs only after make_shared has the object owned by a shared
// pointer, and only then are the Bluetooth subscriptions made.
std::shared_ptr<PairingDevice> PairingDevice::create(const std::shared_ptr<PairingBus>& bus,
                                                     std::shared_ptr<IHardwareDevice> primary,
                                                     std::string path, std::uint32_t product,
                                                     std::string name,
                                                     std::shared_ptr<IBluetoothDevice> bluetooth,
                                                     std::string radio, int interface_code) {
    auto device = std::make_shared<PairingDevice>(bus, std::move(primary), std::move(path), product,
                                                  std::move(name), std::move(bluetooth),
                                                  std::move(radio), interface_code);
    device->start();
    return device;
}

// kind_ is the Bluetooth transport when there is a Bluetooth device, otherwise the given interface
// code. With Bluetooth, VXP is detected from the stored interface code and needs Bluetooth LE:
// code 4 on an LE device means VXP, the same code on a classic device does not. Without Bluetooth,
// it is detected from the primary handle's device index.
PairingDevice::PairingDevice(const std::shared_ptr<PairingBus>& bus,
                             std::shared_ptr<IHardwareDevice> primary, std::string path,
                             std::uint32_t product, std::string name,
                             std::shared_ptr<IBluetoothDevice> bluetooth, std::string radio,
                             int interface_code)
    : pairing_bus_(bus), device_path_(std::move(path)), product_(product),
      bluetooth_(std::move(bluetooth)),
      kind_(bluetooth_ ? bluetooth_->transport() : interface_code),
      vxp_characteristic_(
          bluetooth_
              ? (kind_ == transport_bluetooth_le && interface_code == interface_vxp_characteristic)
              : (primary && primary->device_index() == device_index_vxp_characteristic)),
      primary_(std::move(primary)), device_name_(std::move(name)), radio_(std::move(radio)),
      immediate_executor_(immediate_executor(), this), queued_executor_(bus->job_queue(), this) {
    set_job_queue(bus->job_queue());
}

PairingDevice::~PairingDevice() = default;

// A device without Bluetooth is marked connected on both flags and stays so. Bluetooth devices
// instead follow the stack's events.
void PairingDevice::start() {
    if (!bluetooth_) {
        std::lock_guard lock(state_mutex_);
        connected_ = true;
        bluetooth_connected_.store(true);
        return;
    }
    // Fast connect runs on the immediate executor, so bluetooth_connected_ changes as soon as the
    // stack reports it. Connect and unpair run on the bus's queue.
    Subscriber<IIBluetoothDevice::BtFastConnect>::subscribe(bluetooth_,
                                                            immediate_executor_.get_executor());
    Subscriber<IIBluetoothDevice::BtConnect>::subscribe(bluetooth_,
                                                        queued_executor_.get_executor());
    Subscriber<IIBluetoothDevice::BtUnpair>::subscribe(bluetooth_, queued_executor_.get_executor());
    // A device created with unknown_radio whose Bluetooth device is already connected learns its
    // radio now. The lookup happens outside the lock.
    if (radio() == unknown_radio && bluetooth_->is_connected()) {
        auto resolved = bluetooth_->radio_path(device_path_, static_cast<unsigned>(kind_));
        std::lock_guard lock(state_mutex_);
        radio_ = std::move(resolved);
    }
}

// ---- for the pairing bus ----

std::string PairingDevice::radio() const {
    std::lock_guard lock(state_mutex_);
    return radio_;
}

// A known name is never overwritten, and an empty name is ignored.
void PairingDevice::set_name_if_empty(const std::string& name) {
    std::lock_guard lock(state_mutex_);
    if (device_name_.empty() && !name.empty()) {
        device_name_ = name;
    }
}

// An existing primary is kept and the new handle is ignored, not swapped in. Subscriptions follow
// the flags recorded from this device's own listeners.
void PairingDevice::set_primary_device(const std::shared_ptr<IHardwareDevice>& device) {
    if (!device) {
        return;
    }
    Forwarding flags;
    bool connected = false;
    {
        std::lock_guard lock(state_mutex_);
        if (primary_) {
            return;
        }
        primary_ = device;
        flags = forwarding_;
        connected = connected_;
    }
    const executor events = immediate_executor_.get_executor();
    if (flags.read) {
        Subscriber<IIHardwareDevice::Read>::subscribe(device, events);
    }
    if (flags.fast_disconnect) {
        Subscriber<IIHardwareDevice::FastDisconnect>::subscribe(device, events);
    }
    if (flags.connect) {
        Subscriber<IIHardwareDevice::Connect>::subscribe(device, events);
    }
    // When the device was already connected, attaching a handle completes it, so listeners hear a
    // connect.
    if (connected) {
        raise_connect();
    }
    if (flags.write) {
        Subscriber<IIHardwareDevice::Write>::subscribe(device, events);
    }
}

void PairingDevice::clear_primary_device() {
    drop_primary_device(nullptr);
}

// With expected set, only that exact handle is dropped, so a stale check cannot remove a newer
// handle. A null expected drops any primary.
void PairingDevice::drop_primary_device(const std::shared_ptr<IHardwareDevice>& expected) {
    std::shared_ptr<IHardwareDevice> old;
    bool connected = false;
    {
        std::lock_guard lock(state_mutex_);
        if (!primary_ || (expected && primary_ != expected)) {
            return;
        }
        old = std::move(primary_);
        primary_.reset();
        connected = connected_;
    }
    // A handle that has gone has nothing more to say through this device,
    // least of all once its successor is attached.
    unfollow(old);
    // Listeners hear a disconnect only when the device was connected. connected_ itself is not
    // changed.
    if (connected) {
        raise_disconnect();
    }
}

// Replaces any earlier second interface and stops following it. The new one is opened if this
// device is open, and forwards reads if a listener wants them.
void PairingDevice::attach_second_device(const std::shared_ptr<IHardwareDevice>& device) {
    if (!device) {
        return;
    }
    std::shared_ptr<IHardwareDevice> old;
    bool opened = false;
    bool read = false;
    {
        std::lock_guard lock(state_mutex_);
        old = std::exchange(second_, device);
        opened = opened_;
        read = forwarding_.read;
    }
    if (old && old != device) {
        unfollow(old);
    }
    if (opened) {
        device->open();
    }
    if (read) {
        Subscriber<IIHardwareDevice::Read>::subscribe(device, immediate_executor_.get_executor());
    }
}

// A null device detaches whatever is attached; otherwise only a second interface with the same id
// is detached. Returns the detached handle, closed if this device was open, or null.
std::shared_ptr<IHardwareDevice>
PairingDevice::detach_second_device(const std::shared_ptr<IHardwareDevice>& device) {
    const std::string wanted = device ? device->id() : std::string();
    std::shared_ptr<IHardwareDevice> detached;
    bool opened = false;
    {
        std::lock_guard lock(state_mutex_);
        if (!second_ || (device && second_->id() != wanted)) {
            return nullptr;
        }
        detached = std::move(second_);
        second_.reset();
        opened = opened_;
    }
    if (opened) {
        detached->close();
    }
    // It may join another paired device: its reads are no longer ours.
    unfollow(detached);
    return detached;
}

// True when the pairing has ended, meaning the radio was cleared or the stack's check returns an
// empty radio. A different radio from the stack is stored only if radio_ did not change meanwhile.
// If the check itself fails, the pairing is assumed to remain and the host is told of the error.
bool PairingDevice::pairing_gone() {
    if (!bluetooth_) {
        return false;
    }
    const std::string radio = this->radio();
    if (radio.empty()) {
        return true;
    }
    std::string checked = radio;
    if (bluetooth_->verify_pairing(checked)) {
        if (checked != radio) {
            std::lock_guard lock(state_mutex_);
            if (radio_ == radio) {
                radio_ = checked;
            }
        }
        return checked.empty();
    }
    if (auto bus = pairing_bus_.lock()) {
        if (auto host = bus->host().lock()) {
            host->unreported_error("PairingDevice verify_pairing failed");
        }
    }
    return false;
}

// A device without Bluetooth is always available. A Bluetooth device needs a non-empty radio that
// the stack reports as present.
bool PairingDevice::radio_available() {
    if (!bluetooth_) {
        return true;
    }
    const std::string radio = this->radio();
    return !radio.empty() && bluetooth_->has_radio(radio);
}

// An empty or unchanged radio is ignored. A new one makes the bus announce this device later on
// its queue, provided its radio is present.
void PairingDevice::update_radio(const std::string& radio) {
    {
        std::lock_guard lock(state_mutex_);
        if (radio.empty() || radio == radio_) {
            return;
        }
        radio_ = radio;
    }
    if (auto bus = pairing_bus_.lock()) {
        bus->announce_device(shared_from_this());
    }
}

// ---- connection ----

void PairingDevice::become_connected(const std::string& radio) {
    // The radio is updated even when the device is already connected.
    update_radio(radio);
    std::shared_ptr<IHardwareDevice> primary;
    std::shared_ptr<IHardwareDevice> second;
    bool read = false;
    {
        std::lock_guard lock(state_mutex_);
        // Repeated connect events are ignored.
        if (connected_) {
            return;
        }
        connected_ = true;
        primary = primary_;
        second = second_;
        read = forwarding_.read;
    }
    // Handles are opened only when a read listener exists. Without a primary no connect is raised;
    // set_primary_device raises it once a handle arrives.
    if (primary) {
        if (read) {
            primary->open();
        }
        raise_connect();
    }
    if (second && read) {
        second->open();
    }
}

void PairingDevice::become_disconnected() {
    std::shared_ptr<IHardwareDevice> primary;
    std::shared_ptr<IHardwareDevice> second;
    {
        std::lock_guard lock(state_mutex_);
        if (!connected_) {
            return;
        }
        connected_ = false;
        primary = primary_;
        second = second_;
    }
    // Fast disconnect is raised before disconnect, and only when a primary is attached; the second
    // interface is closed silently.
    if (primary) {
        primary->close();
        raise_fast_disconnect();
        raise_disconnect();
    }
    if (second) {
        second->close();
    }
}

// Polls the stack and turns a difference into the same transitions the Bluetooth events make, so a
// missed event is caught up here. A Bluetooth device reports true only with a primary attached
// while connected.
bool PairingDevice::is_connected() {
    if (!bluetooth_) {
        std::shared_ptr<IHardwareDevice> primary;
        {
            std::lock_guard lock(state_mutex_);
            primary = primary_;
        }
        // Example: a device without Bluetooth and without a handle reports true; with a handle, it
        // reports the handle's own state.
        return !primary || primary->is_connected();
    }
    const bool now = bluetooth_->is_connected();
    bluetooth_connected_.store(now);
    bool was = false;
    {
        std::lock_guard lock(state_mutex_);
        was = connected_;
    }
    if (now != was) {
        if (now) {
            // The radio is looked up from the stack on each reconnect found this way.
            become_connected(bluetooth_->radio_path(device_path_, static_cast<unsigned>(kind_)));
        } else {
            become_disconnected();
        }
    }
    std::lock_guard lock(state_mutex_);
    return primary_ && connected_;
}

// Returns true without opening anything while there is no handle or no connection;
// become_connected opens the handles later if a read listener exists. A second interface that
// fails to open does not fail this call.
bool PairingDevice::open() {
    std::shared_ptr<IHardwareDevice> primary;
    std::shared_ptr<IHardwareDevice> second;
    {
        std::lock_guard lock(state_mutex_);
        if (!primary_ || !connected_) {
            // Opened when the Bluetooth side connects.
            return true;
        }
        primary = primary_;
        second = second_;
    }
    if (!primary->open()) {
        return false;
    }
    if (second) {
        second->open();
    }
    // Set only after the primary has opened. It decides whether second interfaces attached later
    // are opened too.
    std::lock_guard lock(state_mutex_);
    opened_ = true;
    return true;
}

void PairingDevice::close() {
    std::shared_ptr<IHardwareDevice> primary;
    std::shared_ptr<IHardwareDevice> second;
    {
        std::lock_guard lock(state_mutex_);
        // Cleared even without handles, so a second interface attached later stays closed.
        opened_ = false;
        primary = primary_;
        second = second_;
    }
    if (primary) {
        primary->close();
    }
    if (second) {
        second->close();
    }
}

// Writes go only to the primary of a connected device, and for Bluetooth devices only while the
// fast-updated flag says the link is up. Otherwise the returned future fails with NotConnected.
future<void> PairingDevice::write_async(std::vector<Byte> report, bool blocking,
                                        DeviceInterface channel) {
    if (!bluetooth_ || bluetooth_connected_.load()) {
        std::shared_ptr<IHardwareDevice> primary;
        {
            std::lock_guard lock(state_mutex_);
            if (connected_) {
                primary = primary_;
            }
        }
        if (primary) {
            return primary->write_async(std::move(report), blocking, channel);
        }
    }
    set_last_error_code(ErrorCode::NotConnected);
    return make_exceptional_future<void>(last_error_exception_ptr());
}

// ---- identity ----

std::weak_ptr<IHardwareBus> PairingDevice::bus() {
    return std::static_pointer_cast<IHardwareBus>(pairing_bus_.lock());
}

std::vector<std::string> PairingDevice::paths() {
    std::shared_ptr<IHardwareDevice> primary;
    {
        std::lock_guard lock(state_mutex_);
        primary = primary_;
    }
    // Without a handle, the stored path is the only path.
    return primary ? primary->paths() : std::vector<std::string>{device_path_};
}

// Until the stack returns a non-empty name, each call asks it again. Once it does, that name
// replaces the stored one and the stack is not asked again.
std::string PairingDevice::name() {
    if (bluetooth_) {
        bool ask = false;
        {
            std::lock_guard lock(state_mutex_);
            ask = !name_from_bluetooth_;
        }
        if (ask) {
            auto from_stack = bluetooth_->name();
            if (!from_stack.empty()) {
                std::lock_guard lock(state_mutex_);
                device_name_ = std::move(from_stack);
                name_from_bluetooth_ = true;
            }
        }
    }
    std::lock_guard lock(state_mutex_);
    return device_name_;
}

future<std::string> PairingDevice::name_async() {
    return make_ready_future(name());
}

// Only Bluetooth LE devices report an index; every other device reports 0.
int PairingDevice::device_index() {
    if (kind_ != transport_bluetooth_le) {
        return 0;
    }
    return vxp_characteristic_ ? device_index_vxp_characteristic : device_index_ble_hid;
}

// Not present when there is no handle or the fast flag says the link is down. For a Bluetooth
// device, a vanished handle is dropped and the paired device stays on the bus. Passing that handle
// means a newer one attached meanwhile is not removed.
bool PairingDevice::is_present() {
    std::shared_ptr<IHardwareDevice> primary;
    {
        std::lock_guard lock(state_mutex_);
        primary = primary_;
    }
    if (!primary || !bluetooth_connected_.load()) {
        return false;
    }
    if (primary->is_present()) {
        return true;
    }
    if (bluetooth_) {
        // The device stays, waiting for its next HID handle.
        drop_primary_device(primary);
    }
    return false;
}

bool PairingDevice::hardware_reset() {
    std::shared_ptr<IHardwareDevice> primary;
    {
        std::lock_guard lock(state_mutex_);
        primary = primary_;
    }
    return primary && primary->hardware_reset();
}

int PairingDevice::protocol_family() {
    std::shared_ptr<IHardwareDevice> primary;
    {
        std::lock_guard lock(state_mutex_);
        primary = primary_;
    }
    // Without a handle, a fixed default is returned here and in report_lengths.
    return primary ? primary->protocol_family() : 1;
}

std::map<int, int> PairingDevice::report_lengths() {
    std::shared_ptr<IHardwareDevice> primary;
    {
        std::lock_guard lock(state_mutex_);
        primary = primary_;
    }
    return primary ? primary->report_lengths() : std::map<int, int>{{1, 19}};
}

// ---- listeners ----

void PairingDevice::unfollow(const std::shared_ptr<IHardwareDevice>& device) {
    Subscriber<IIHardwareDevice::Read>::unsubscribe(device);
    Subscriber<IIHardwareDevice::Write>::unsubscribe(device);
    Subscriber<IIHardwareDevice::FastDisconnect>::unsubscribe(device);
    Subscriber<IIHardwareDevice::Connect>::unsubscribe(device);
}

// Read forwarding is turned on only once, so later read listeners add no further subscriptions.
// Both handles forward reads.
void PairingDevice::on_subscribe(IIHardwareDevice::Read*) {
    std::shared_ptr<IHardwareDevice> primary;
    std::shared_ptr<IHardwareDevice> second;
    {
        std::lock_guard lock(state_mutex_);
        if (forwarding_.read) {
            return;
        }
        forwarding_.read = true;
        primary = primary_;
        second = second_;
    }
    const executor events = immediate_executor_.get_executor();
    if (primary) {
        Subscriber<IIHardwareDevice::Read>::subscribe(primary, events);
    }
    if (second) {
        Subscriber<IIHardwareDevice::Read>::subscribe(second, events);
    }
}

// Only the primary forwards writes.
void PairingDevice::on_subscribe(IIHardwareDevice::Write*) {
    std::shared_ptr<IHardwareDevice> primary;
    {
        std::lock_guard lock(state_mutex_);
        forwarding_.write = true;
        primary = primary_;
    }
    if (primary) {
        Subscriber<IIHardwareDevice::Write>::subscribe(primary, immediate_executor_.get_executor());
    }
}

void PairingDevice::on_subscribe(IIHardwareDevice::FastDisconnect*) {
    std::shared_ptr<IHardwareDevice> primary;
    {
        std::lock_guard lock(state_mutex_);
        forwarding_.fast_disconnect = true;
        primary = primary_;
    }
    if (primary) {
        Subscriber<IIHardwareDevice::FastDisconnect>::subscribe(primary,
                                                                immediate_executor_.get_executor());
    }
}

// Connect events are forwarded from the primary handle.
void PairingDevice::on_subscribe(IIHardwareDevice::Connect*) {
    std::shared_ptr<IHardwareDevice> primary;
    {
        std::lock_guard lock(state_mutex_);
        forwarding_.connect = true;
        primary = primary_;
    }
    if (primary) {
        Subscriber<IIHardwareDevice::Connect>::subscribe(primary,
                                                         immediate_executor_.get_executor());
    }
    if (bluetooth_) {
        // A new listener hears the current state as events.
        is_connected();
    }
}

// ---- raising ----

void PairingDevice::raise_connect() {
    // Connect events carry this paired device rather than a handle, so listeners keep one identity
    // across handles.
    std::shared_ptr<IHardwareDevice> self = shared_from_this();
    Producer<IIHardwareDevice::Connect>::notify(
        [self](IIHardwareDevice::Connect* s) { s->onConnect(self); },
        "PairingBus::Connect::onConnect");
}

void PairingDevice::raise_disconnect() {
    std::shared_ptr<IHardwareDevice> self = shared_from_this();
    Producer<IIHardwareDevice::Connect>::notify(
        [self](IIHardwareDevice::Connect* s) { s->onDisconnect(self); },
        "PairingBus::Connect::onDisconnect");
}

void PairingDevice::raise_fast_disconnect() {
    Producer<IIHardwareDevice::FastDisconnect>::notify(
        [](IIHardwareDevice::FastDisconnect* s) { s->onFastDisconnect(); },
        "PairingBus::FastDisconnect::onFastDisconnect");
}

// ---- events of the primary and second devices ----

void PairingDevice::onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                           DeviceInterface channel) {
    // Reads from the primary and the second interface arrive here alike and are raised again as
    // this device's own.
    hardware_events::forward_read(*this, std::move(report), os_error, length, channel,
                                  "PairingDevice::Read::onRead");
}

void PairingDevice::onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    hardware_events::forward_write(*this, std::move(report), code, os_error,
                                   "PairingDevice::Write::onWrite");
}

void PairingDevice::onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    hardware_events::forward_traffic_read(*this, std::move(report), code, os_error,
                                          "PairingDevice::Write::onTrafficRead");
}

void PairingDevice::onFastDisconnect() {
    raise_fast_disconnect();
}

// The handle's own connect and disconnect events are raised again as this device's.
void PairingDevice::onConnect(std::shared_ptr<IHardwareDevice>) {
    raise_connect();
}

void PairingDevice::onDisconnect(std::shared_ptr<IHardwareDevice>) {
    raise_disconnect();
}

// ---- events of the Bluetooth device ----

void PairingDevice::onBtConnect(std::string radio) {
    become_connected(radio);
}

// Fills in only a radio that is still unknown; a known radio is kept.
void PairingDevice::onBtPairingUpdate(std::string radio) {
    if (this->radio() == unknown_radio) {
        update_radio(radio);
    }
}

void PairingDevice::onBtDisconnect() {
    become_disconnected();
}

// The radio is cleared only when the unpair names the current radio. Either way the bus is asked
// to reconsider the device, and it removes the device once the radio is empty and absent.
void PairingDevice::onBtUnpair(std::string radio) {
    {
        std::lock_guard lock(state_mutex_);
        if (radio == radio_) {
            radio_.clear();
        }
    }
    if (auto bus = pairing_bus_.lock()) {
        bus->unpair_device(shared_from_this());
    }
}

// Fast events only move the atomic flag, which gates writes and presence. connected_ changes with
// the queued connect and disconnect events.
void PairingDevice::onBtFastConnect(std::string) {
    bluetooth_connected_.store(true);
}

void PairingDevice::onBtFastDisconnect() {
    bluetooth_connected_.store(false);
}

} // namespace portix
