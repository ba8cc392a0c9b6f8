#pragma once

#include "Windows/hid/IClassicBluetoothBus.hpp"
#include "Windows/hid/IWin32System.hpp"
#include "core/Subscriber.hpp"
#include "core/weak_executor_from_this.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace portix {

class BluetoothMicrosoftDevice;
class IBluetoothDevice;
class Win32Bus;

// The radios of the Microsoft Bluetooth stack and the devices it knows. The
// Windows HID bus makes one, lists it among its bluetooth_buses and hands it
// every device-change message of its window. It follows radio arrival and
// removal and the stack's connection and pairing events, raising them on
// one BluetoothMicrosoftDevice per address, and answers connection, name and
// pairing questions through BluetoothGetDeviceInfo. It carries no reports:
// the devices' reports travel over their HID interfaces.
//
// bluetooth_buses() hands it out as an IHardwareBus; its Bluetooth side is
// std::dynamic_pointer_cast<IBluetoothBus>(that pointer).
class BluetoothMicrosoftBus : public IClassicBluetoothBus,
                              public Subscriber<IIBluetoothBus::RadioArrivalRemovalInternal>,
                              public std::enable_shared_from_this<BluetoothMicrosoftBus> {
public:
    using Internal = IIBluetoothBus::RadioArrivalRemovalInternal;
    using External = IIBluetoothBus::RadioArrivalRemovalExternal;

    // Transport kinds of the devices.
    static constexpr int kClassic = 2;
    static constexpr int kLowEnergy = 3;
    // The radio of a device that no radio has identified yet.
    static constexpr const char* kUnknownRadio = "unknown";

    // Runs on `system_bus`'s job queue and opens nothing until ensure_started.
    // A bus made with `enabled` false never starts.
    BluetoothMicrosoftBus(const std::shared_ptr<Win32Bus>& system_bus, bool enabled);
    // Stops watching the radios, when the HID bus still exists.
    ~BluetoothMicrosoftBus() override;

    // ---- IHardwareBus: no devices of its own; they come through the HID bus ----
    std::vector<std::shared_ptr<IHardwareDevice>> devices() override;

    // ---- IBluetoothBus ----
    // The Bluetooth device behind a hardware device's id (its lower-case
    // device path), found once through the registry and then remembered,
    // empty answers included.
    std::shared_ptr<IBluetoothDevice> device(std::string key) override;
    // On the HID bus's window thread: radio interface arrival and removal,
    // and the stack's custom events on a radio's handle.
    void on_device_change(unsigned event, const void* header) override;

    // ---- for the devices ----
    // Opens and watches the radios once; false with the last error when the
    // bus is not enabled (IgnoringBluetoothDevice) or cannot start (tried
    // again at the next call).
    bool ensure_started();
    // Asks every open radio about the device; true when one answered. The
    // outputs are those of the last radio that answered.
    bool get_connect_state_via_bgdi(std::uint64_t address, int kind, bool* connected,
                                    std::string* radio, std::string* name);
    // Whether `radio` still knows the device; empties `radio` when it does
    // not remember a classic device. "unknown" answers true unasked.
    bool verify_pairing(std::uint64_t address, std::string& radio, int kind);
    // Whether the radio is open; "unknown" asks whether any radio is.
    bool has_radio(const std::string& radio);
    // The radio above a device's HID interface: its third or fourth ancestor
    // in the device tree; empty when neither exposes a radio interface.
    std::string radio_of_device_path(const std::string& device_path);

    // ---- the internal radio events (the bus is their only subscriber) ----
    void onRadioArrival(std::string radio) override;
    void onRadioRemoval(std::string radio) override;

    // The device of an address, made (with `kind`) when there is none yet.
    std::shared_ptr<BluetoothMicrosoftDevice> device_for_address(std::uint64_t address, int kind);
    std::shared_ptr<BluetoothMicrosoftDevice> find_device(std::uint64_t address);

    // "%02X%02X:%02X:%02X%02X%02X" of the address's six bytes, most significant first.
    static std::string address_text(std::uint64_t address);

private:
    struct Radio {
        std::string path;
        HANDLE handle = nullptr;
        HDEVNOTIFY notification = nullptr;
    };

    void enumerate_radios(IWin32System& system);
    // Opens the radio and has the HID bus watch its handle; false, reported, on failure.
    bool open_radio(const std::string& radio);
    std::shared_ptr<BluetoothMicrosoftDevice> find_in_registry(const std::string& key, int kind);
    void on_custom_event(const DEV_BROADCAST_HANDLE& record, const void* data,
                         std::size_t data_size);
    // The radio whose handle notification this is; empty for one that is not a radio's.
    std::string radio_for_notification(HDEVNOTIFY notification);
    // Radios whose handles the HID bus has not closed for a removal. Under radio_mutex_.
    std::vector<Radio> usable_radios_locked(const std::string* only = nullptr);
    std::shared_ptr<IWin32System> system();
    // The system-call layer for registry look-ups, which may come before the start.
    std::shared_ptr<IWin32System> registry_system();
    // Hands the thread's last error to the HID bus's unreported-error record.
    void report(const char* source);

    const std::weak_ptr<Win32Bus> system_bus_;
    const bool enabled_;

    // Serialises starts; guards interface_notification_.
    std::mutex start_mutex_;
    // Set once started; read without the lock, so that questions after the
    // start never wait for one in progress.
    std::atomic<bool> started_{false};
    HDEVNOTIFY interface_notification_ = nullptr;

    mutable std::mutex system_mutex_; // guards system_
    std::shared_ptr<IWin32System> system_;

    // Serialises the handling of radio arrivals and removals.
    std::mutex radio_change_mutex_;
    // Guards the three radio maps. Questions to the stack hold it shared
    // while they use a radio's handle; a removal takes it exclusively to
    // forget the radio before its handle is closed.
    std::shared_mutex radio_mutex_;
    std::map<std::string, HANDLE> radio_handles_;
    std::map<HANDLE, HDEVNOTIFY> radio_notifications_;
    std::map<HDEVNOTIFY, std::string> radio_paths_;

    std::mutex key_cache_mutex_; // guards key_cache_
    std::map<std::string, std::shared_ptr<IBluetoothDevice>> key_cache_;

    std::mutex device_mutex_; // guards devices_by_address_
    std::map<std::uint64_t, std::shared_ptr<BluetoothMicrosoftDevice>> devices_by_address_;

    weak_executor_from_this<BluetoothMicrosoftBus> bus_executor_;
};

} // namespace portix
