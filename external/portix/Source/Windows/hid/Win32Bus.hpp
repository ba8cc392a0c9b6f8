#pragma once

#include "Windows/hid/CooldownAllocatorSharedState.hpp"
#include "Windows/hid/IClassicBluetoothBus.hpp"
#include "Windows/hid/IRuntimeBluetoothBus.hpp"
#include "Windows/hid/IWin32System.hpp"
#include "core/ErrorStatus.hpp"
#include "device/interfaces/ArbalestDeviceEntry.hpp"
#include "device/interfaces/ConfigItem.hpp"
#include "device/interfaces/IDeviceHost.hpp"
#include "device/interfaces/IHardwareBus.hpp"
#include "device/interfaces/TimerClock.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace portix {

class Win32Bus;
class Win32Device;

// How a Win32Bus reaches the system; tests replace each part.
struct Win32BusOptions {
    // The system-call layer, made when the window thread starts (default: the real one).
    std::function<std::shared_ptr<IWin32System>()> make_system;
    // Starts the window thread (default: std::thread).
    std::function<std::thread(std::function<void()>)> start_thread;
    // How long other threads wait for the window thread to take a request.
    unsigned request_timeout_ms = 5000;
    // The time base of the devices' delayed reports.
    std::shared_ptr<TimerClock> clock;
    // The Bluetooth buses the bus attaches to itself, made for it when it is
    // created; those buses live above it, so whoever makes the bus supplies
    // them (the device manager's with_standard_buses gives the real ones). A
    // bus without a factory, or whose factory gives none, is not attached.
    // The classic Bluetooth bus, always made; `enabled` is BluetoothClassic
    // or BluetoothLowEnergy.
    std::function<std::shared_ptr<IClassicBluetoothBus>(std::shared_ptr<Win32Bus>, bool enabled)>
        make_classic_bus;
    // The GATT bus, made with BluetoothLowEnergy or BluetoothLeGatt when no
    // runtime bus was made.
    std::function<std::shared_ptr<IHardwareSecondaryBus>(std::shared_ptr<Win32Bus>)> make_gatt_bus;
    // The runtime Bluetooth LE bus, made with WindowsRuntimeBluetooth and
    // BluetoothLePairing; `watch_le` is BluetoothLowEnergy. A PortixException
    // it throws leaves the bus without one.
    std::function<std::shared_ptr<IRuntimeBluetoothBus>(std::shared_ptr<Win32Bus>, bool watch_le)>
        make_runtime_bus;
};

// The system hardware bus: every HID interface Windows reports. It lists the
// present interfaces through SetupAPI, classifies each one's transport from
// its device-tree parent, and follows arrival, removal, suspend and resume
// through a hidden window on its own thread "hid enumerator". It also serves
// its devices: it owns the system-call layer, watches their file handles for
// removal and closes them when Windows asks for the device.
class Win32Bus : public IHardwareBus, public std::enable_shared_from_this<Win32Bus> {
    struct Private {};

public:
    using Options = Win32BusOptions;

    // The bus of `host`, whose executor it adopts and whose options it reads
    // once, now. `records` are the Arbalest devices to recognise.
    static std::shared_ptr<Win32Bus> create(std::shared_ptr<IDeviceHost> host,
                                            std::vector<ArbalestDeviceEntry> records = {},
                                            Options options = Options());
    Win32Bus(Private, std::shared_ptr<IDeviceHost> host, std::vector<ArbalestDeviceEntry> records,
             Options options);
    // Ends the window thread and waits for it; on the window thread itself
    // (its message was the last holder) it cleans up there and lets the
    // thread end after that message.
    ~Win32Bus() override;

    // ---- IHardwareBus ----
    std::vector<std::shared_ptr<IHardwareDevice>> devices() override;
    // Several HID interfaces of one device are merged by the combiner layer.
    bool needs_combining() override { return true; }
    // The classic Bluetooth bus, always attached (enabled by BluetoothClassic
    // or BluetoothLowEnergy).
    // Its Bluetooth side: std::dynamic_pointer_cast<IBluetoothBus>.
    std::vector<std::shared_ptr<IHardwareBus>> bluetooth_buses() override;
    // The Bluetooth LE buses: the runtime bus when WindowsRuntimeBluetooth
    // and BluetoothLePairing made one, else the GATT bus when
    // BluetoothLowEnergy or BluetoothLeGatt is on.
    std::vector<std::shared_ptr<IHardwareBus>> ble_buses() override;

    // ---- services for the HID devices ----
    // Starts the window thread once; throws a PortixException when the
    // system layer, the thread or the window cannot be made.
    void ensure_window_thread(HWND* window = nullptr,
                              std::shared_ptr<IWin32System>* system = nullptr);
    // Asks the window thread to watch a file handle for removal; null with
    // the thread's last error on failure. The bus closes a watched handle.
    HDEVNOTIFY register_handle_notification(HANDLE file);
    // Stops watching and closes the handle, unless a removal closed it already.
    void unregister_handle_notification(HDEVNOTIFY notification, HANDLE file);
    // Whether `notification` still watches that very handle.
    bool has_handle_notification(HDEVNOTIFY notification, HANDLE file);
    // Cancels the handle's pending I/O while `notification` still watches it;
    // a handle a removal closed already is left alone (its number may name
    // another object by then).
    void cancel_watched_io(HDEVNOTIFY notification, HANDLE file);
    // Starts an overlapped write on the handle while `notification` still
    // watches it, so that a removal cannot close it meanwhile. Gives the
    // Windows error (ERROR_SUCCESS when WriteFile returned true), and
    // ERROR_OPERATION_ABORTED without writing once a removal closed it.
    DWORD write_watched(HDEVNOTIFY notification, HANDLE file, const void* data, DWORD length,
                        LPOVERLAPPED overlapped);
    HDEVNOTIFY register_interface_notification(const GUID& interface_class);
    void unregister_interface_notification(HDEVNOTIFY notification);
    // Whether some present HID interface has this id; true when listing fails.
    bool is_path_present(std::string path);
    // Asks the window thread to announce the path unplugged when it is gone.
    void request_presence_check(std::string path);
    unsigned power_change_count() const { return power_changes_.load(); }
    std::weak_ptr<IDeviceHost> device_host() const { return host_; }
    // Option LongReports as the bus read it when it was created.
    bool long_reports() const { return long_reports_; }
    const std::vector<ArbalestDeviceEntry>& arbalest_device_records() const { return records_; }
    std::shared_ptr<TimerClock> clock() const { return options_.clock; }
    // Where the devices' write buffers rest after use.
    const std::shared_ptr<CooldownAllocatorSharedState>& cooldown_state() const {
        return cooldown_state_;
    }

    // The last failure the window thread could not hand to anyone, with its source.
    ErrorStatus last_unreported_error(std::string* source = nullptr) const;
    // Keeps the calling thread's last error, unless Success, as the last unreported one.
    void report_unreported_error(const char* source);

    // ---- window side, public for the window procedure ----
    LRESULT window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    // Transport kinds (connection types) of a device node.
    int classify_transport(DEVINST node);

protected:
    void on_subscribe(IIHardwareBus::PlugUnplug* subscriber) override;

private:
    struct Request;

    // Reads the options once and makes the Bluetooth buses they ask for.
    void attach_secondary_buses();
    void window_thread_entry();
    void window_thread();
    void window_thread_cleanup();
    // The destructor's part when it runs on the window thread itself.
    void end_on_window_thread();
    // False when the message stops here: the runtime Bluetooth LE bus's own.
    bool on_device_change(WPARAM event, const DEV_BROADCAST_HDR* header);
    // Whether the runtime Bluetooth LE bus serves this HID interface instead.
    bool left_to_bluetooth_le_bus(const std::string& path, DEVINST node);
    void carry_out(Request& request);
    void register_handle_here(Request& request);
    // Under watched_mutex_: cancels the I/O of a watched handle and closes it.
    void close_watched(HANDLE file);
    void unregister_handle_here(HDEVNOTIFY notification, HANDLE file);
    void register_interface_here(Request& request);
    void unregister_interface_here(HDEVNOTIFY notification);
    bool send_request(const std::shared_ptr<Request>& request);
    std::vector<std::shared_ptr<Win32Device>> enumerate_interfaces(bool open_check);
    DEVINST device_node_of_path(const std::string& path);
    std::shared_ptr<Win32Device> make_device(const std::string& path, DEVINST node);
    void publish_plug(const std::string& path, bool plugged);
    // The manager's value of the option; false with ShuttingDown once it is gone.
    bool read_option(ConfigItem item);
    std::shared_ptr<IWin32System> system() const;

    const std::weak_ptr<IDeviceHost> host_;
    const std::vector<ArbalestDeviceEntry> records_;
    Options options_;
    std::atomic<HWND> window_{nullptr};
    std::thread window_thread_;

    std::mutex ready_mutex_; // guards ready_ and start_failure_
    std::condition_variable ready_condition_;
    bool ready_ = false;
    bool start_failed_ = false;
    ErrorStatus start_failure_;

    std::shared_ptr<IWin32System> system_; // set under start_mutex_ before the thread runs
    GUID hid_class_{};
    std::atomic<bool> stopped_{false};

    std::mutex watched_mutex_; // guards watched_
    std::map<HDEVNOTIFY, HANDLE> watched_;
    std::set<HDEVNOTIFY> interface_notes_; // window thread only
    HPOWERNOTIFY power_note_ = nullptr;    // window thread only

    std::mutex start_mutex_; // guards started_ and the start of the thread
    bool started_ = false;

    std::mutex requests_mutex_; // guards requests_ and next_request_
    std::map<std::uint64_t, std::shared_ptr<Request>> requests_;
    std::uint64_t next_request_ = 1;

    mutable std::mutex unreported_mutex_; // guards the two fields below
    ErrorStatus unreported_;
    std::string unreported_source_;

    // Written by create(), before the window thread starts.
    std::vector<std::shared_ptr<IClassicBluetoothBus>> bluetooth_buses_;
    std::vector<std::shared_ptr<IHardwareSecondaryBus>> gatt_buses_;
    // Stopped and dropped by the destructor: its devices hold it strongly.
    std::shared_ptr<IRuntimeBluetoothBus> runtime_bus_;

    bool bluetooth_le_pairing_ = false;
    bool long_reports_ = false;
    std::atomic<unsigned> power_changes_{0};
    std::shared_ptr<CooldownAllocatorSharedState> cooldown_state_; // made by the constructor
};

} // namespace portix
