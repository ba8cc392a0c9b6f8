#pragma once

#include "device/interfaces/IBluetoothDevice.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace portix {

class BluetoothMicrosoftBus;

// One Bluetooth device, classic or LE, known to the Microsoft Bluetooth
// stack by its address. It remembers whether it is connected and through
// which radio, answers connection, name and pairing questions through its
// bus, and raises the connection events its bus decides on. The bus makes
// exactly one per address and keeps it for its own life.
class BluetoothMicrosoftDevice : public IBluetoothDevice,
                                 public std::enable_shared_from_this<BluetoothMicrosoftDevice> {
public:
    // `kind` is 2 (classic) or 3 (LE), fixed for the device's life.
    BluetoothMicrosoftDevice(const std::shared_ptr<BluetoothMicrosoftBus>& bus,
                             std::string address_text, std::uint64_t address, int kind);

    // ---- IBluetoothDevice ----
    // Asks the stack; when it cannot answer, the last known state, or, when
    // none is known, connected through radio "unknown".
    bool is_connected() override;
    std::string radio_path(std::string device_path, unsigned kind) override;
    bool verify_pairing(std::string& radio) override;
    bool has_radio(std::string radio) override;
    int transport() override { return kind_; }
    std::string name() override;
    std::weak_ptr<IBluetoothBus> bus() override;
    std::string id() override { return address_text_; }

    std::uint64_t address() const { return address_; }

    // ---- raised by the bus ----
    void report_connect(const std::string& radio);
    void report_disconnect(const std::string& radio);
    void report_unpair(const std::string& radio);
    // Takes the radio only while it is "unknown", and then tells the subscribers.
    void report_pairing_update(const std::string& radio);

    // Subscribing to the connection events starts the bus's radio watching.
    void on_subscribe(IIBluetoothDevice::BtConnect* subscriber) override;

private:
    const std::string address_text_;
    const std::weak_ptr<BluetoothMicrosoftBus> bus_;
    const std::uint64_t address_;
    const int kind_;

    std::mutex state_mutex_; // guards the three fields below
    bool connected_ = false;
    bool state_known_ = false;
    // The radio the device was last seen connected through, "unknown" or empty.
    std::string radio_;
};

} // namespace portix
