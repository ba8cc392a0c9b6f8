#pragma once

#include "Windows/winrt/IWinRTSystem.hpp"
#include "Windows/winrt/WinRTHandlerGate.hpp"
#include "core/job_queue.hpp"
#include "device/interfaces/IHardwareDevice.hpp"
#include "platform/WinRTBluetooth.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace portix {

class WinRTBluetoothBus;

// A Bluetooth device found through the Windows Runtime. An LE device carries
// VXP 2.0 frames over one GATT characteristic of the maker's service: frames
// are written to it without response and the device's replies and events
// come back as its notifications. A classic device only follows its
// connection state. The device holds its bus for its whole life and asks it
// to unplug the device when an unpaired LE device disconnects.
class WinRTBluetoothDevice : public IHardwareDevice,
                             public std::enable_shared_from_this<WinRTBluetoothDevice> {
public:
    using LEDevicePtr = platform::winrt::ComPtr<platform::winrt::IBluetoothLEDevice>;
    using ClassicDevicePtr = platform::winrt::ComPtr<platform::winrt::IBluetoothDevice>;
    using CharacteristicPtr = platform::winrt::ComPtr<platform::winrt::IGattCharacteristic>;
    using ServicesResultPtr = platform::winrt::ComPtr<platform::winrt::IGattDeviceServicesResult>;
    using WriteResultPtr = platform::winrt::ComPtr<platform::winrt::IGattWriteResult>;

    WinRTBluetoothDevice(std::shared_ptr<WinRTBluetoothBus> bus, std::string id, std::string name,
                         bool low_energy);
    // A device without a bus, over the given runtime table (the device on
    // its own, in tests): nothing unplugs it.
    WinRTBluetoothDevice(std::shared_ptr<IWinRTSystem> runtime, std::string id, std::string name,
                         bool low_energy);
    ~WinRTBluetoothDevice() override;

    // ---- IIHardwareDevice ----
    bool is_connected() override;
    // Finds the VXP characteristic and reads the Device Information service;
    // blocks until that is done. True when the service list could be read.
    bool open() override;
    void close() override;
    future<void> write_async(std::vector<Byte> report, bool ensure_ready,
                             DeviceInterface channel) override;
    std::weak_ptr<IHardwareBus> bus() override;
    std::string id() override { return id_; }
    std::uint16_t product_id() override { return product_id_.load(); }
    std::string name() override;
    future<std::string> name_async() override;
    int connection_type() override { return low_energy_ ? 3 : 2; }
    int device_index() override { return 2; }
    std::map<int, int> report_lengths() override { return {{1, 19}}; }

    future<bool> open_async();
    // The discovery step: the services of the result, looked through on a
    // thread that may block.
    bool discover_characteristics(ServicesResultPtr result);
    // Switches the device's notifications on `characteristic` on or off;
    // ready at once when they already are.
    future<void> enable_or_disable_notifications(CharacteristicPtr characteristic, bool enable);

    // The runtime device objects, made on first use with their event
    // registrations.
    LEDevicePtr ble_device();
    ClassicDevicePtr bluetooth_device();

    // An empty name leaves the name as it is.
    void set_name(std::string name);
    // Read from the Device Information service by open; empty until then.
    std::string serial_number();
    bool low_energy() const { return low_energy_; }

    // Records a connection change and announces it, once per change.
    void set_connected(bool connected);
    void set_paired(bool paired) { paired_.store(paired); }
    bool paired() const { return paired_.load(); }

    // ---- runtime event handlers, reached through gate_ on runtime threads ----
    HRESULT on_le_connection_status_changed(platform::winrt::IBluetoothLEDevice* sender,
                                            IInspectable* args);
    HRESULT on_gatt_services_changed(platform::winrt::IBluetoothLEDevice* sender,
                                     IInspectable* args);
    HRESULT on_connection_status_changed(platform::winrt::IBluetoothDevice* sender,
                                         IInspectable* args);
    HRESULT on_value_changed(platform::winrt::IGattCharacteristic* sender,
                             platform::winrt::IGattValueChangedEventArgs* args);

private:
    using Gate = WinRTHandlerGate<WinRTBluetoothDevice>;

    WinRTBluetoothDevice(std::shared_ptr<WinRTBluetoothBus> bus,
                         std::shared_ptr<IWinRTSystem> runtime, std::string id, std::string name,
                         bool low_energy);

    const std::shared_ptr<IWinRTSystem>& runtime() const { return runtime_; }

    // Discovery of one characteristic of a taken service.
    void inspect_characteristic(const CharacteristicPtr& characteristic);
    // The value of a cached read; none when the read did not succeed.
    std::optional<std::vector<Byte>> read_characteristic(const CharacteristicPtr& characteristic);
    void take_pnp_id(const std::vector<Byte>& value);

    // The step of enabling or disabling after the device has agreed: the
    // notification handler is registered or removed. On the write queue.
    void switch_value_handler(const CharacteristicPtr& characteristic, bool enable);

    // The write queue now; close replaces it.
    executor write_executor();
    future<void> start_write(std::vector<Byte> frame, const executor& queue);
    void finish_write(const std::vector<Byte>& frame,
                      platform::winrt::GattCommunicationStatus status, HRESULT started);

    // Removes the notification handler and drops the VXP characteristic,
    // closing it when asked. Under device_mutex_.
    void drop_characteristic_locked(bool close_it);

    // Closed first by the destructor: no runtime event reaches the device after.
    const std::shared_ptr<Gate> gate_;

    // The notification handler's registration (0: none), and the
    // characteristic it is registered on (guarded by device_mutex_).
    std::atomic<std::int64_t> value_changed_token_{0};
    CharacteristicPtr notifying_;
    EventRegistrationToken classic_status_token_{};
    EventRegistrationToken le_status_token_{};
    EventRegistrationToken services_changed_token_{};

    ClassicDevicePtr bluetooth_device_;
    std::mutex classic_mutex_; // guards bluetooth_device_ and classic_status_token_
    LEDevicePtr ble_device_;
    std::mutex le_mutex_; // guards ble_device_, le_status_token_ and services_changed_token_

    const std::shared_ptr<WinRTBluetoothBus> bus_;
    // The runtime table the device makes its objects with: the bus's.
    const std::shared_ptr<IWinRTSystem> runtime_;
    std::atomic<std::uint16_t> product_id_{0};
    std::mutex text_mutex_; // guards serial_number_ and name_
    std::string serial_number_;
    const std::string id_;
    std::string name_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> paired_{false};
    const bool low_energy_;

    CharacteristicPtr vxp_characteristic_;
    std::mutex device_mutex_; // guards vxp_characteristic_ and notifying_
    std::mutex queue_mutex_;  // guards the handle write_queue_ (swapped by close)
    ::portix::job_queue write_queue_;
};

} // namespace portix
