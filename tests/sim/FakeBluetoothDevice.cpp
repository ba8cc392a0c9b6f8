/*
 * Implements the scriptable Bluetooth device: connection, radio and name live behind one mutex,
 * while the pairing switches and call counters are atomics. Each raise_ method first sets the
 * state its event implies, then notifies the BtFastConnect, BtConnect or BtUnpair subscribers on
 * the calling thread. Radio questions go to the owning bus through a weak pointer, so once the bus
 * is gone the device reports no radio.
 */
#include "tests/sim/FakeBluetoothDevice.hpp"

#include "tests/sim/FakeBluetoothBus.hpp"

#include "core/LastError.hpp"

namespace ffbtest {

bool FakeBluetoothDevice::is_connected() {
    std::lock_guard lock(state_mutex_);
    return connected_;
}

// Both parameters are ignored: the answer depends only on the connection state.
std::string FakeBluetoothDevice::radio_path(std::string, unsigned) {
    std::lock_guard lock(state_mutex_);
    return connected_ ? radio_ : std::string();
}

bool FakeBluetoothDevice::verify_pairing(std::string& radio) {
    // Counted on every call, failed ones included.
    ++verifications_;
    if (verification_fails_.load()) {
        // A failed verification sets the last error and leaves the caller's radio untouched.
        portix::set_last_error(portix::ErrorCode::NoBluetoothRadio, "fake verification", 0);
        return false;
    }
    if (!remembered_.load()) {
        // After forget_pairing, a verification that succeeds empties the caller's radio.
        radio.clear();
    }
    // Success is written to the last error too, so a caller does not see an earlier error.
    portix::set_last_error(portix::ErrorCode::Success, nullptr, 0);
    return true;
}

bool FakeBluetoothDevice::has_radio(std::string radio) {
    const auto bus = bus_.lock();
    return bus && bus->has_radio(radio);
}

std::string FakeBluetoothDevice::name() {
    ++name_requests_;
    std::lock_guard lock(state_mutex_);
    return name_;
}

std::weak_ptr<portix::IBluetoothBus> FakeBluetoothDevice::bus() {
    // Empty once the bus is gone, since lock() then yields null.
    return std::static_pointer_cast<portix::IBluetoothBus>(bus_.lock());
}

void FakeBluetoothDevice::set_connected(bool connected, const std::string& radio) {
    std::lock_guard lock(state_mutex_);
    connected_ = connected;
    radio_ = radio;
}

void FakeBluetoothDevice::set_name(const std::string& name) {
    std::lock_guard lock(state_mutex_);
    name_ = name;
}

void FakeBluetoothDevice::raise_connect(const std::string& radio) {
    // State is set before any subscriber runs, so a subscriber that calls is_connected or
    // radio_path sees the new connection.
    set_connected(true, radio);
    Producer<BtFastConnect>::notify([radio](BtFastConnect* s) { s->onBtFastConnect(radio); },
                                    "FakeBluetoothDevice::BtFastConnect::onBtFastConnect");
    Producer<BtConnect>::notify([radio](BtConnect* s) { s->onBtConnect(radio); },
                                "FakeBluetoothDevice::BtConnect::onBtConnect");
}

void FakeBluetoothDevice::raise_disconnect() {
    {
        std::lock_guard lock(state_mutex_);
        // The radio is kept, but radio_path answers empty while disconnected.
        connected_ = false;
    }
    Producer<BtFastConnect>::notify([](BtFastConnect* s) { s->onBtFastDisconnect(); },
                                    "FakeBluetoothDevice::BtFastConnect::onBtFastDisconnect");
    Producer<BtConnect>::notify([](BtConnect* s) { s->onBtDisconnect(); },
                                "FakeBluetoothDevice::BtConnect::onBtDisconnect");
}

void FakeBluetoothDevice::raise_unpair(const std::string& radio) {
    {
        std::lock_guard lock(state_mutex_);
        // Unpairing also disconnects, but only BtUnpair subscribers are told.
        connected_ = false;
    }
    Producer<BtUnpair>::notify([radio](BtUnpair* s) { s->onBtUnpair(radio); },
                               "FakeBluetoothDevice::BtUnpair::onBtUnpair");
}

void FakeBluetoothDevice::raise_pairing_update(const std::string& radio) {
    // Changes no state; it only notifies BtConnect subscribers.
    Producer<BtConnect>::notify([radio](BtConnect* s) { s->onBtPairingUpdate(radio); },
                                "FakeBluetoothDevice::BtConnect::onBtPairingUpdate");
}

} // namespace ffbtest
