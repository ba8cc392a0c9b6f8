// A scriptable portix::IBluetoothDevice: the test sets what the stack answers
// (connection, radio, name, pairing) and raises its events by hand, on the
// calling thread. Its radios are those of the fake bus it belongs to.
#pragma once

#include "device/interfaces/IBluetoothDevice.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace ffbtest {

class FakeBluetoothBus;

class FakeBluetoothDevice : public portix::IBluetoothDevice,
                            public std::enable_shared_from_this<FakeBluetoothDevice> {
public:
    struct Options {
        // The address text.
        std::string id = "0011:22:AABBCC";
        // 2 classic, 3 Bluetooth LE.
        int transport = 2;
        std::string name = "Fake Bluetooth Device";
    };

    FakeBluetoothDevice(const std::shared_ptr<FakeBluetoothBus>& bus, Options options)
        : bus_(bus), options_(std::move(options)) {}

    // ---- portix::IIBluetoothDevice ----
    bool is_connected() override;
    // The radio while connected, else empty.
    std::string radio_path(std::string device_path, unsigned kind) override;
    bool verify_pairing(std::string& radio) override;
    bool has_radio(std::string radio) override;
    int transport() override { return options_.transport; }
    std::string name() override;
    std::weak_ptr<portix::IBluetoothBus> bus() override;
    std::string id() override { return options_.id; }

    // ---- what the stack answers ----
    void set_connected(bool connected, const std::string& radio);
    void set_name(const std::string& name);
    // The operating system no longer remembers the pairing: verify_pairing
    // empties the radio.
    void forget_pairing() { remembered_.store(false); }
    // verify_pairing fails with NoBluetoothRadio.
    void fail_verification(bool fail) { verification_fails_.store(fail); }

    // ---- events raised by hand, on the calling thread ----
    // Connected through `radio`: BtFastConnect, then BtConnect.
    void raise_connect(const std::string& radio);
    void raise_disconnect();
    void raise_unpair(const std::string& radio);
    void raise_pairing_update(const std::string& radio);

    int name_requests() const { return name_requests_.load(); }
    int verifications() const { return verifications_.load(); }

private:
    const std::weak_ptr<FakeBluetoothBus> bus_;
    const Options options_;
    std::atomic<bool> remembered_{true};
    std::atomic<bool> verification_fails_{false};
    std::atomic<int> name_requests_{0};
    std::atomic<int> verifications_{0};

    mutable std::mutex state_mutex_; // guards the fields below
    bool connected_ = false;
    std::string radio_;
    std::string name_{options_.name};
};

} // namespace ffbtest
