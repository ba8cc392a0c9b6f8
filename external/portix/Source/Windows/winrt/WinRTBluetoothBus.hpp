#pragma once

#include "Windows/hid/IRuntimeBluetoothBus.hpp"
#include "Windows/winrt/WinRTHandlerGate.hpp"
#include "core/Bytes.hpp"
#include "core/Subscriber.hpp"
#include "core/future.hpp"
#include "core/job_queue.hpp"
#include "device/interfaces/IDeviceManager.hpp"
#include "platform/WinRTBluetooth.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace portix {

class IWinRTSystem;
class Win32Bus;
class WinRTBluetoothDevice;

// The maker's Bluetooth devices as the Windows Runtime sees them: two device
// watchers (Bluetooth LE and classic device selectors) and an advertisement
// watcher, started and stopped with the machine's Bluetooth radio. The scan
// for advertisements runs only while option BleScan is on. Every
// device found is a WinRTBluetoothDevice, plugged once it opened with a
// serial number (watchers) or a name (advertisements).
//
// The Windows HID bus owns it and calls stop_watching before dropping it;
// the devices hold it strongly, so its device maps are emptied there.
class WinRTBluetoothBus : public IRuntimeBluetoothBus,
                          public Subscriber<IIDeviceManager::ConfigChanged>,
                          public std::enable_shared_from_this<WinRTBluetoothBus> {
public:
    // Made with make_shared when WindowsRuntimeBluetooth and
    // BluetoothLePairing are on; `watch_le` is BluetoothLowEnergy. Throws
    // PortixExceptionFailure "Windows Runtime not found" without the
    // runtime, "hresult_error" when a watcher cannot be made.
    WinRTBluetoothBus(std::shared_ptr<Win32Bus> primary, bool watch_le);
    // The same over a given runtime table, on a thread whose runtime is the
    // table's own (a simulated runtime in tests): nothing is initialised.
    WinRTBluetoothBus(std::weak_ptr<IDeviceManager> manager, bool watch_le,
                      std::shared_ptr<IWinRTSystem> system);
    ~WinRTBluetoothBus() override;

    // ---- IHardwareBus ----
    // Looks the radio up (again) and waits for the watchers' first
    // enumeration, or for the radio going off or stop_watching, which end
    // it; then the plugged devices in key order.
    std::vector<std::shared_ptr<IHardwareDevice>> devices() override;
    void on_subscribe(IIHardwareBus::PlugUnplug* subscriber) override;

    // ---- configuration events, on the bus job queue ----
    void onConfigChanged(ConfigItem item, bool value) override;

    // ---- IRuntimeBluetoothBus ----
    // Removes every runtime registration, releases the runtime objects and
    // forgets the plugged devices without telling anyone.
    void stop_watching() override;

    // ---- for the devices ----
    // The runtime table the bus and its devices make their objects with.
    std::shared_ptr<IWinRTSystem> winrt() const { return system_; }
    // Guards the plugged devices; held around every call of unplug.
    std::mutex& device_map_mutex() { return device_map_mutex_; }
    // Announces the device unplugged and forgets it. Under device_map_mutex().
    void unplug(const std::shared_ptr<WinRTBluetoothDevice>& device);

    // ---- runtime event handlers (called through the registered delegates) ----
    HRESULT on_device_added(platform::winrt::IDeviceWatcher* sender,
                            platform::winrt::IDeviceInformation* info);
    HRESULT on_device_updated(platform::winrt::IDeviceWatcher* sender,
                              platform::winrt::IDeviceInformationUpdate* update);
    HRESULT on_device_removed(platform::winrt::IDeviceWatcher* sender,
                              platform::winrt::IDeviceInformationUpdate* update);
    HRESULT on_enumeration_completed(platform::winrt::IDeviceWatcher* sender, IInspectable* args);
    HRESULT
    on_advertisement_received(platform::winrt::IBluetoothLEAdvertisementWatcher* sender,
                              platform::winrt::IBluetoothLEAdvertisementReceivedEventArgs* args);
    HRESULT on_radio_state_changed(platform::winrt::IRadio* sender, IInspectable* args);

    static constexpr const char* kPlugLabel = "WinRTBluetoothBus::PlugUnplug::onPlug";
    static constexpr const char* kUnplugLabel = "WinRTBluetoothBus::PlugUnplug::onUnplug";

private:
    template <class I>
    using Ref = platform::winrt::ComPtr<I>;
    using RadioPtr = Ref<platform::winrt::IRadio>;
    using DeviceMap = std::map<std::string, std::shared_ptr<WinRTBluetoothDevice>>;

    // One device watcher with its four registrations.
    struct Watcher {
        Ref<platform::winrt::IDeviceWatcher> watcher;
        EventRegistrationToken added{};
        EventRegistrationToken enumeration_completed{};
        EventRegistrationToken updated{};
        EventRegistrationToken removed{};
    };

    // ---- construction and shutdown (WinRTBluetoothBus.cpp) ----
    void construct(bool watch_le);
    Watcher make_watcher(HSTRING selector, platform::winrt::IIterable<HSTRING>* properties);
    static void remove_watcher(Watcher& watcher);
    // The bus job queue as an executor that runs jobs only while the bus lives.
    executor bus_executor();
    // Posts to whichever queue is the bus job queue at the time of posting:
    // the configuration events still reach the bus after stop_watching
    // replaced its queue.
    class CurrentQueue;
    friend class CurrentQueue;

    // ---- radio and scanning (WinRTBluetoothBusRadio.cpp) ----
    future<RadioPtr> bluetooth_radio_async(const executor& ex);
    // Keeps the first radio found and follows its state.
    void keep_radio(future<RadioPtr>& found);
    void radio_found(future<RadioPtr> found);
    static bool radio_is_on(const RadioPtr& radio);
    bool scan_option_on();
    void start_watching();
    void start_advertisement_scan();
    void stop_advertisement_scan();
    void on_radio_off();
    void set_both_enumerated();
    // Counted copies of the runtime objects, taken under objects_mutex_ and
    // used without it.
    std::vector<Ref<platform::winrt::IDeviceWatcher>> watchers();
    Ref<platform::winrt::IBluetoothLEAdvertisementWatcher> scanner();
    RadioPtr radio();

    // ---- watcher events (WinRTBluetoothBusDevices.cpp) ----
    void plug_or_update(platform::winrt::IDeviceWatcher* sender, const std::string& id,
                        const Ref<platform::winrt::IPropertyMapView>& properties,
                        const std::string& name);
    // A new device, opened; none when it has no serial number.
    std::shared_ptr<WinRTBluetoothDevice>
    make_plugged_device(const std::string& key, const std::string& name, bool low_energy);

    // ---- advertisements (WinRTBluetoothBusAdvertisements.cpp) ----
    // The data of the advertisement's service-data sections with a 16-bit UUID.
    std::vector<std::vector<Byte>>
    service_data_sections(platform::winrt::IBluetoothLEAdvertisement* advertisement);

    std::weak_ptr<IDeviceManager> manager_;
    std::shared_ptr<IWinRTSystem> system_;
    // What the runtime's delegates reach the bus through; closed when it goes.
    std::shared_ptr<WinRTHandlerGate<WinRTBluetoothBus>> gate_;

    // Guards the runtime objects below. Only counted copies are taken under
    // it: the runtime is never called with it held.
    mutable std::mutex objects_mutex_;
    // Written only by the radio continuations on the bus job queue and by
    // stop_watching.
    RadioPtr radio_;
    EventRegistrationToken radio_state_token_{};
    Watcher le_watcher_;
    Watcher classic_watcher_;
    Ref<platform::winrt::IBluetoothLEAdvertisementWatcher> advertisement_scanner_;
    EventRegistrationToken received_token_{};

    // Identities of the two watchers, fixed at construction, so that the
    // handlers tell the senders apart without touching the watchers.
    const void* le_watcher_identity_ = nullptr;
    const void* classic_watcher_identity_ = nullptr;

    std::mutex enumeration_mutex_; // guards the two flags below
    std::condition_variable enumeration_condition_;
    bool le_enumerated_ = false;
    bool classic_enumerated_ = false;

    std::mutex device_map_mutex_; // guards device_map_ and the setting of radio_off_
    DeviceMap device_map_;
    std::mutex advertised_mutex_; // guards advertised_devices_
    DeviceMap advertised_devices_;

    portix::job_queue bus_queue_;
    std::atomic<bool> radio_off_{false};
};

} // namespace portix
