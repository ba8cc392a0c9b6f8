/*
 * Answers a Bluetooth device's connection, name, radio and pairing questions by asking its bus,
 * which it holds weakly, and keeps under state_mutex_ the last connection state and radio it
 * learned. The bus's report_* calls write that state first and then raise the events, so the state
 * and the events agree. is_connected and radio_path fall back on the stored state when the stack
 * or the device tree cannot answer. A bus that is gone makes most questions fail with
 * ShuttingDown.
 */
#include "Windows/bluetooth/BluetoothMicrosoftDevice.hpp"

#include "Windows/bluetooth/BluetoothMicrosoftBus.hpp"
#include "core/LastError.hpp"

#include <utility>

namespace portix {

namespace {

// The kind with which a departing radio asks its devices: no resolution.
constexpr unsigned kNoResolution = 6;

} // namespace

BluetoothMicrosoftDevice::BluetoothMicrosoftDevice(
    const std::shared_ptr<BluetoothMicrosoftBus>& bus, std::string address_text,
    std::uint64_t address, int kind)
    : address_text_(std::move(address_text)), bus_(bus), address_(address), kind_(kind) {
    // A null bus leaves the device without the bus's job queue.
    if (bus) {
        set_job_queue(bus->job_queue());
    }
}

std::weak_ptr<IBluetoothBus> BluetoothMicrosoftDevice::bus() {
    return bus_;
}

// The result of the start is dropped here; a failure stays only as the last error.
void BluetoothMicrosoftDevice::on_subscribe(IIBluetoothDevice::BtConnect*) {
    if (auto bus = bus_.lock()) {
        bus->ensure_started();
    }
}

bool BluetoothMicrosoftDevice::is_connected() {
    auto bus = bus_.lock();
    // A bus that will not start answers false outright. With no bus at all, answered stays false
    // and the stored state decides.
    if (bus && !bus->ensure_started()) {
        return false;
    }
    bool connected = false;
    std::string radio;
    const bool answered =
        bus && bus->get_connect_state_via_bgdi(address_, kind_, &connected, &radio, nullptr);
    // The lock is taken only after the stack has answered, so state_mutex_ is never held across
    // the question to the bus.
    std::lock_guard lock(state_mutex_);
    if (answered) {
        connected_ = connected;
        state_known_ = true;
        radio_ = radio;
        return connected;
    }
    // Example: a device seen disconnected by report_disconnect keeps answering false while the
    // stack stays silent.
    if (state_known_) {
        return connected_;
    }
    // The stack cannot tell and nothing was ever seen: assume the device is
    // there, through some radio, and ask again next time.
    connected_ = true;
    if (radio_.empty()) {
        radio_ = BluetoothMicrosoftBus::kUnknownRadio;
    }
    return true;
}

// Only a device believed connected names a radio; a disconnected one answers empty.
std::string BluetoothMicrosoftDevice::radio_path(std::string device_path, unsigned kind) {
    std::string answer;
    {
        std::lock_guard lock(state_mutex_);
        if (connected_) {
            answer = radio_;
        }
    }
    // Only the "unknown" placeholder is resolved, and only when resolution is asked for and a path
    // is given. An empty or real radio returns unchanged.
    if (answer != BluetoothMicrosoftBus::kUnknownRadio || kind == kNoResolution ||
        device_path.empty()) {
        return answer;
    }
    std::string resolved;
    if (auto bus = bus_.lock()) {
        resolved = bus->radio_of_device_path(device_path);
    } else {
        set_last_error_code(ErrorCode::ShuttingDown);
    }
    // Example: radio "unknown" and a HID path whose ancestor exposes a radio; that radio is
    // returned and stored, so the next call returns it without the device tree.
    if (!resolved.empty()) {
        answer = resolved;
        std::lock_guard lock(state_mutex_);
        radio_ = resolved;
    }
    return answer;
}

bool BluetoothMicrosoftDevice::verify_pairing(std::string& radio) {
    auto bus = bus_.lock();
    if (!bus) {
        set_last_error_code(ErrorCode::ShuttingDown);
        return false;
    }
    if (!bus->ensure_started()) {
        return false;
    }
    // The bus may empty `radio` when the radio no longer remembers a classic device.
    return bus->verify_pairing(address_, radio, kind_);
}

bool BluetoothMicrosoftDevice::has_radio(std::string radio) {
    auto bus = bus_.lock();
    // A missing bus answers false without setting ShuttingDown.
    return bus && bus->has_radio(radio);
}

std::string BluetoothMicrosoftDevice::name() {
    auto bus = bus_.lock();
    if (!bus) {
        set_last_error_code(ErrorCode::ShuttingDown);
        return {};
    }
    if (!bus->ensure_started()) {
        return {};
    }
    std::string name;
    // The answer is ignored. The name stays empty unless some radio answered.
    bus->get_connect_state_via_bgdi(address_, kind_, nullptr, nullptr, &name);
    return name;
}

// The state is written before either event, so a handler that calls radio_path sees the new radio.
// Fast-connect subscribers hear first.
void BluetoothMicrosoftDevice::report_connect(const std::string& radio) {
    {
        std::lock_guard lock(state_mutex_);
        radio_ = radio;
        connected_ = true;
        state_known_ = true;
    }
    Producer<BtFastConnect>::notify([radio](BtFastConnect* s) { s->onBtFastConnect(radio); },
                                    "BluetoothMicrosoftDevice::BtFastConnect::onBtFastConnect");
    Producer<BtConnect>::notify([radio](BtConnect* s) { s->onBtConnect(radio); },
                                "BluetoothMicrosoftDevice::BtConnect::onBtConnect");
}

// The radio argument is not used, and radio_ is kept. Since connected_ is now false, radio_path
// still answers empty.
void BluetoothMicrosoftDevice::report_disconnect(const std::string&) {
    {
        std::lock_guard lock(state_mutex_);
        connected_ = false;
        state_known_ = true;
    }
    Producer<BtFastConnect>::notify([](BtFastConnect* s) { s->onBtFastDisconnect(); },
                                    "BluetoothMicrosoftDevice::BtFastConnect::onBtFastDisconnect");
    Producer<BtConnect>::notify([](BtConnect* s) { s->onBtDisconnect(); },
                                "BluetoothMicrosoftDevice::BtConnect::onBtDisconnect");
}

// radio_ is left as it was. connected_ false hides it from radio_path.
void BluetoothMicrosoftDevice::report_unpair(const std::string& radio) {
    {
        std::lock_guard lock(state_mutex_);
        connected_ = false;
        state_known_ = true;
    }
    Producer<BtUnpair>::notify([radio](BtUnpair* s) { s->onBtUnpair(radio); },
                               "BluetoothMicrosoftDevice::BtUnpair::onBtUnpair");
}

void BluetoothMicrosoftDevice::report_pairing_update(const std::string& radio) {
    {
        std::lock_guard lock(state_mutex_);
        // Example: radio_ "unknown" takes the given radio and raises onBtPairingUpdate. A real or
        // empty radio_ is kept and nothing is raised.
        if (radio_ != BluetoothMicrosoftBus::kUnknownRadio) {
            return;
        }
        radio_ = radio;
    }
    // Raised after the state lock is let go: a subscriber on the raising
    // thread may ask the device about its radio from its handler.
    Producer<BtConnect>::notify([radio](BtConnect* s) { s->onBtPairingUpdate(radio); },
                                "BluetoothMicrosoftDevice::BtConnect::onBtPairingUpdate");
}

} // namespace portix
