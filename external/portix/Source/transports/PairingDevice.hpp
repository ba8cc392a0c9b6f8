#pragma once

#include "core/Subscriber.hpp"
#include "core/weak_executor_from_this.hpp"
#include "device/interfaces/IBluetoothDevice.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace portix {

class PairingBus;

// The hardware device that the pairing bus presents for every device below
// it. Writes go to the primary device (the interface that carries the VXP
// protocol); the reads of an optional second interface of a Bluetooth LE
// device come out here too. With a Bluetooth device, the Bluetooth stack's
// connection events decide when the device is connected, and the device
// stays on the bus while switched off, without a primary device. Without one
// (every USB wheel) it is a pass-through that is connected from the start.
// Always owned by a shared pointer; made by the pairing bus through create.
class PairingDevice : public IHardwareDevice,
                      public Subscriber<IIHardwareDevice::Read>,
                      public Subscriber<IIHardwareDevice::Write>,
                      public Subscriber<IIHardwareDevice::FastDisconnect>,
                      public Subscriber<IIHardwareDevice::Connect>,
                      public Subscriber<IIBluetoothDevice::BtConnect>,
                      public Subscriber<IIBluetoothDevice::BtFastConnect>,
                      public Subscriber<IIBluetoothDevice::BtUnpair>,
                      public std::enable_shared_from_this<PairingDevice> {
public:
    // The radio of a device whose radio has not been identified: any radio.
    static constexpr const char* unknown_radio = "unknown";

    // `interface_code` is the transport of a device made from a hardware
    // device, or 4 for a remembered Bluetooth LE device reached over its VXP
    // characteristic (0 otherwise).
    static std::shared_ptr<PairingDevice>
    create(const std::shared_ptr<PairingBus>& bus, std::shared_ptr<IHardwareDevice> primary,
           std::string path, std::uint32_t product, std::string name,
           std::shared_ptr<IBluetoothDevice> bluetooth, std::string radio, int interface_code);

    PairingDevice(const std::shared_ptr<PairingBus>& bus, std::shared_ptr<IHardwareDevice> primary,
                  std::string path, std::uint32_t product, std::string name,
                  std::shared_ptr<IBluetoothDevice> bluetooth, std::string radio,
                  int interface_code);
    ~PairingDevice() override;

    // ---- for the pairing bus ----
    const std::shared_ptr<IBluetoothDevice>& bluetooth_device() const { return bluetooth_; }
    std::string radio() const;
    // A Bluetooth LE device reached over its VXP characteristic.
    bool vxp_characteristic() const { return vxp_characteristic_; }
    void set_name_if_empty(const std::string& name);
    // Takes the device only while there is no primary device.
    void set_primary_device(const std::shared_ptr<IHardwareDevice>& device);
    void clear_primary_device();
    void attach_second_device(const std::shared_ptr<IHardwareDevice>& device);
    // Detaches the second device when it is `device` (by id) or `device` is
    // null; answers the detached device.
    std::shared_ptr<IHardwareDevice>
    detach_second_device(const std::shared_ptr<IHardwareDevice>& device);
    // The operating system no longer remembers the pairing.
    bool pairing_gone();
    // The radio the device is paired through is present.
    bool radio_available();
    void update_radio(const std::string& radio);

    // ---- IIHardwareDevice ----
    bool is_connected() override;
    bool open() override;
    void close() override;
    future<void> write_async(std::vector<Byte> report, bool blocking,
                             DeviceInterface channel) override;
    std::weak_ptr<IHardwareBus> bus() override;
    std::string id() override { return device_path_; }
    std::vector<std::string> paths() override;
    std::uint16_t product_id() override { return static_cast<std::uint16_t>(product_); }
    std::string name() override;
    future<std::string> name_async() override;
    int connection_type() override { return kind_; }
    int device_index() override;
    bool is_present() override;
    bool hardware_reset() override;
    int protocol_family() override;
    std::map<int, int> report_lengths() override;

    // ---- a listener here makes the device listen to its hardware ----
    void on_subscribe(IIHardwareDevice::Read*) override;
    void on_subscribe(IIHardwareDevice::Write*) override;
    void on_subscribe(IIHardwareDevice::FastDisconnect*) override;
    void on_subscribe(IIHardwareDevice::Connect*) override;

protected:
    // ---- events of the primary and second devices, on their threads ----
    void onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                DeviceInterface channel) override;
    void onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error) override;
    void onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error) override;
    void onFastDisconnect() override;
    void onConnect(std::shared_ptr<IHardwareDevice> device) override;
    void onDisconnect(std::shared_ptr<IHardwareDevice> device) override;

    // ---- events of the Bluetooth device ----
    // On the pairing bus's queue.
    void onBtConnect(std::string radio) override;
    void onBtPairingUpdate(std::string radio) override;
    void onBtDisconnect() override;
    void onBtUnpair(std::string radio) override;
    // On the Bluetooth stack's thread.
    void onBtFastConnect(std::string radio) override;
    void onBtFastDisconnect() override;

private:
    struct Forwarding {
        bool read = false;
        bool fast_disconnect = false;
        bool connect = false;
        bool write = false;
    };

    void start();
    void become_connected(const std::string& radio);
    void become_disconnected();
    // Drops the primary device when it is still `expected`.
    void drop_primary_device(const std::shared_ptr<IHardwareDevice>& expected);
    void unfollow(const std::shared_ptr<IHardwareDevice>& device);
    void raise_connect();
    void raise_disconnect();
    void raise_fast_disconnect();

    const std::weak_ptr<PairingBus> pairing_bus_;
    const std::string device_path_;
    const std::uint32_t product_;
    const std::shared_ptr<IBluetoothDevice> bluetooth_;
    const int kind_;
    const bool vxp_characteristic_;

    // Changed on the bus's queue and by the Bluetooth handlers, read from
    // the I/O threads (writes, reads, presence checks).
    mutable std::mutex state_mutex_; // guards the fields below
    std::shared_ptr<IHardwareDevice> primary_;
    std::shared_ptr<IHardwareDevice> second_;
    bool opened_ = false;
    // The connection state announced upward.
    bool connected_ = false;
    // Set when somebody listens to that event here; never cleared.
    Forwarding forwarding_;
    std::string device_name_;
    bool name_from_bluetooth_ = false;
    std::string radio_;

    // The Bluetooth stack's view, kept by its fast events for the writers.
    std::atomic<bool> bluetooth_connected_{false};

    // Hardware and fast Bluetooth events are handled on the raising thread;
    // the Bluetooth connection events on the bus's queue. Both only while
    // the device is owned.
    weak_executor_from_this<PairingDevice> immediate_executor_;
    weak_executor_from_this<PairingDevice> queued_executor_;
};

} // namespace portix
