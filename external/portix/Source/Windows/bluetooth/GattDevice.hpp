#pragma once

#include "Windows/hid/IWin32System.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace portix {

class GattBus;
class Win32Bus;

// One Bluetooth LE device that offers the VXP GATT service, reached through
// the GATT functions of the Win32 Bluetooth API. Frames the device core
// writes become characteristic writes; every value-change notification of
// the VXP characteristic becomes a 20-byte input report. A characteristic
// whose UUID is the service's own carries whole frames (the device-index
// byte included); the VXP characteristic carries them without it.
//
// The stack calls its value-change handler on a thread of its own, with a
// context that may outlive the device: the context is a number that the
// device's table of live devices maps back to it (GattEventTargets), so an
// event that comes late finds nothing instead of a freed device.
class GattDevice : public IHardwareDevice, public std::enable_shared_from_this<GattDevice> {
public:
    // 00010000-0000-1000-8000-011F2000 followed by the maker's vendor id.
    static const GUID kServiceUuid;
    // 00010001-0000-1000-8000-011F2000 followed by the maker's vendor id.
    static const GUID kVxpCharacteristicUuid;
    static constexpr int kTransport = 4;
    static constexpr std::size_t kReportLength = 20;

    // Runs on `bus`'s job queue; reads option 8 of the device manager once,
    // now. Opens nothing.
    GattDevice(const std::shared_ptr<GattBus>& bus, std::weak_ptr<Win32Bus> system_bus,
               std::shared_ptr<IWin32System> system, std::string path);
    // Does what close() does.
    ~GattDevice() override;

    // ---- IIHardwareDevice ----
    bool is_connected() override { return true; }
    bool open() override;
    void close() override;
    future<void> write_async(std::vector<Byte> report, bool blocking,
                             DeviceInterface channel) override;
    std::weak_ptr<IHardwareBus> bus() override;
    std::string id() override { return path_; }
    std::uint16_t product_id() override;
    std::string name() override { return {}; }
    future<std::string> name_async() override;
    int connection_type() override { return kTransport; }
    int device_index() override { return 0; }
    bool is_present() override;
    std::map<int, int> report_lengths() override { return {{1, 19}}; }

    // The stack's value-change callback; `context` is the device's number.
    static void CALLBACK on_value_changed(platform::BTH_LE_GATT_EVENT_TYPE type, PVOID event,
                                          PVOID context);

protected:
    void on_subscribe(IIHardwareDevice::Read* subscriber) override;
    void on_unsubscribe(IIHardwareDevice::Read* subscriber) override;

private:
    bool discover_locked();
    void parse_product_id_locked();
    bool register_value_events_locked();
    void unregister_value_events_locked();
    void close_locked();
    bool configure_notifications_locked();
    // The checks before a write; false with the last error set and
    // `announce` telling whether the failure is raised as onWrite.
    bool ready_to_write_locked(const std::vector<Byte>& report, bool blocking, bool& announce);
    void value_changed(const platform::BLUETOOTH_GATT_VALUE_CHANGED_EVENT& event);
    future<void> fail_write(bool announce);

    const std::weak_ptr<GattBus> bus_;
    const std::weak_ptr<Win32Bus> system_bus_;
    const std::shared_ptr<IWin32System> system_;
    const std::string path_;
    bool writes_abandoned_ = false; // option 8, read once

    // Serialises open, close, writes and the event registrations, which
    // the device core calls from its job queue and its write thread.
    std::mutex state_mutex_;
    bool read_subscribed_ = false;
    bool is_open_ = false;
    std::atomic<std::uint16_t> product_id_{0};
    std::vector<platform::BTH_LE_GATT_DESCRIPTOR> descriptors_;
    std::vector<platform::BTH_LE_GATT_CHARACTERISTIC> characteristics_;
    bool discovered_ = false;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    HDEVNOTIFY handle_notification_ = nullptr;
    bool events_registered_ = false;
    std::vector<platform::BLUETOOTH_GATT_EVENT_HANDLE> event_handles_;
    bool notifications_configured_ = false;
    std::uintptr_t event_target_ = 0; // 0 until the first registration

    // Read by the stack's thread.
    std::atomic<bool> carries_index_byte_{false};
    std::atomic<bool> destroying_{false};
};

} // namespace portix
