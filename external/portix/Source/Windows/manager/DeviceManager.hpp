#pragma once

#include "Windows/manager/Configuration.hpp"
#include "core/Subscriber.hpp"
#include "core/job_queue.hpp"
#include "device/interfaces/IDevice.hpp"
#include "device/interfaces/IDeviceManager.hpp"
#include "device/interfaces/IHardwareBus.hpp"
#include "device/interfaces/IHardwareDevice.hpp"
#include "device/interfaces/ITimer.hpp"
#include "transports/IBusHost.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace portix {

class DelayQueue;
class ManagerDeviceHost;

// Test seams of the device manager.
struct DeviceManagerOptions {
    // Each makes a timer with that id (default: Timer::create): the manager's
    // retry timer, and the timers of the devices it makes.
    std::function<std::shared_ptr<ITimer>(int id)> make_retry_timer;
    std::function<std::shared_ptr<ITimer>(int id)> make_device_timer;
};

// The one device manager of the process: builds the stack of hardware buses,
// keeps one protocol-level device per accepted hardware device, publishes
// arrival and removal, and retries the enumeration of buses that appeared as
// devices. Every job, continuation and event handler runs on its one worker
// "portix internal jobs", so the maps and sets below carry no lock. Always
// owned by a shared pointer.
class DeviceManager : public IDeviceManager,
                      public IBusHost,
                      public Subscriber<IIHardwareBus::PlugUnplug>,
                      public Subscriber<IIDeviceManager::ActiveChanged>,
                      public Subscriber<IIDeviceManager::ConfigChanged>,
                      public Subscriber<IITimer::TimerEvent>,
                      public Subscriber<IIDevice::AttributeChange>,
                      public std::enable_shared_from_this<DeviceManager> {
public:
    // The retry timer's id.
    static constexpr int kRetryTimer = 1;
    // Retry passes before the manager gives up on a bus.
    static constexpr unsigned kMaxRetryPasses = 10;

    explicit DeviceManager(DeviceManagerOptions options = {});
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;
    ~DeviceManager() override;

    // ---- IIDeviceManager ----
    future<void> manager_shutdown_async() override;
    future<DeviceList> devices_async() override;
    future<DeviceList> devices_on_bus_async(std::shared_ptr<IDevice> host) override;
    future<void> set_persist_async(std::string directory) override;
    void set_software_id(unsigned id) override;
    unsigned software_id() override { return software_id_.load(); }
    bool config_default(ConfigItem item, bool* value) override;
    bool config_default_value(ConfigItem item) override;
    bool config_get(ConfigItem item, bool* value) override;
    // Also IBusHost's.
    bool config_value(ConfigItem item) override;
    future<void> config_set_async(ConfigItem item, bool value) override;
    future<void> add_arbalest_device(ArbalestDeviceEntry entry) override;
    std::vector<ArbalestDeviceEntry> config_items() override;
    void disable_blescan(unsigned seconds) override;
    bool active() override { return active_flag_.load(); }
    future<void> set_active_async(bool active) override;
    void unreported_error(const char* source) override;
    void sentry_event(SentryEvent::Severity severity, SentryEvent::Category category,
                      std::string text, bool flagged) override;
    DeviceList devices() override;
    DeviceList devices_on_bus(std::shared_ptr<IDevice> host) override;
    bool set_persist(std::string directory) override;
    bool set_active(bool active) override;
    bool config_set(ConfigItem item, bool value) override;
    void set_whitelist(Whitelist whitelist) override;

    // ---- the manager's own operations ----
    virtual future<void> connectToHardwareBussesSerialized();
    virtual future<void> connectToHardwareBussesWithRepeat();
    virtual future<void> connectToHardwareBusses();
    virtual std::shared_ptr<IDevice> make_device(std::shared_ptr<IHardwareDevice> hardware,
                                                 bool skip_receiver_check,
                                                 std::uint32_t product_id);
    virtual future<void> add_bus(std::shared_ptr<IHardwareBus> bus);
    // Connects a bus that appeared as a device; its failure enters the retry.
    virtual future<void> onPlugHandler(std::shared_ptr<IHardwareBus> bus);
    // Removes every device of `bus` (announced) and forgets the bus.
    virtual void remove_devices(std::shared_ptr<IHardwareBus> bus);

    future<void> lazy_init();
    // Tears the connected buses down and connects again; never fails.
    future<void> reconnect_buses();
    std::shared_ptr<IHardwareDevice>
    wrap_arbalest_device(std::shared_ptr<IHardwareDevice> hardware);
    future<void> plug_device(std::shared_ptr<IHardwareDevice> hardware);
    std::shared_ptr<IHardwareBus> device_as_bus(const std::shared_ptr<IDevice>& device);
    // A receiver of the table as its receiver bus (option 6), else null
    // (DeviceManagerReceivers.cpp).
    std::shared_ptr<IDevice> make_receiver_bus(const std::shared_ptr<IHardwareDevice>& hardware,
                                               std::uint32_t product_id);
    // The receiver bus that `device` is, else null.
    std::shared_ptr<IHardwareBus> receiver_as_bus(const std::shared_ptr<IDevice>& device);
    // The accessory bus that `device` became, else null
    // (DeviceManagerAccessories.cpp).
    std::shared_ptr<IHardwareBus> accessory_as_bus(const std::shared_ptr<IDevice>& device);
    bool link_ble_halves(const std::shared_ptr<IDevice>& device);

    // The device manager as the device core and the HID bus see it.
    std::shared_ptr<ManagerDeviceHost> device_host();
    // The buses of the stack's top and their Bluetooth LE buses (on the queue).
    std::set<std::shared_ptr<IHardwareBus>> connected_buses() const { return connected_buses_; }
    const std::shared_ptr<Configuration>& configuration() const { return configuration_; }

    // ---- events of the manager's subscriber parts, on the queue ----
    void onPlug(std::shared_ptr<IHardwareDevice> device) override;
    void onUnplug(std::shared_ptr<IHardwareDevice> device) override;
    void onPowerChange(bool suspending) override;
    void onActiveChanged(bool active) override;
    void onTimerEvent(int id) override;
    void onBecomeAccessoryBus(std::shared_ptr<IDevice> device) override;
    void onRemoveAccessoryBus(std::shared_ptr<IDevice> device) override;

    // A new arrival subscriber starts the buses.
    void on_subscribe(IIDeviceManager::ArrivalRemoval* subscriber) override;

private:
    // Orders hardware devices by id, byte by byte.
    struct ById {
        bool operator()(const std::shared_ptr<IHardwareDevice>& a,
                        const std::shared_ptr<IHardwareDevice>& b) const {
            return a->id() < b->id();
        }
    };
    struct Entry {
        std::shared_ptr<IDevice> device;
        // Whether its arrival went out: a hidden half has no removal either.
        bool announced = false;
    };
    using DeviceMap = std::map<std::shared_ptr<IHardwareDevice>, Entry, ById>;
    using BusSet = std::set<std::shared_ptr<IHardwareBus>>;

    // The queue, running jobs only while the manager lives.
    executor weak_queue();
    void unplug(const std::shared_ptr<IHardwareDevice>& hardware);
    // Removes the devices of every connected bus and forgets those buses.
    void disconnect_buses();
    void enter_retry(const std::shared_ptr<IHardwareBus>& bus);
    void run_retry_pass();
    // A pass succeeds only when every bus in it was added.
    void finish_retry_pass(bool every_bus_succeeded);
    // 2000 ms doubled once per failed pass.
    void arm_retry_timer(unsigned failed_passes);
    bool accepted(const std::shared_ptr<IHardwareDevice>& hardware);
    void publish_arrival(const std::shared_ptr<IDevice>& device);
    void publish_removal(const std::shared_ptr<IDevice>& device);
    // Whether the hardware device belongs to `bus` or to a layer of its stack.
    bool on_bus(const std::shared_ptr<IHardwareDevice>& hardware,
                const std::shared_ptr<IHardwareBus>& bus);
    void publish_active(bool active);
    DeviceList list_devices();
    void set_persist_here(std::string directory);
    future<void> config_set_here(ConfigItem item, bool value);
    std::shared_ptr<ITimer> make_retry_timer();
    unsigned random_software_id();

    const DeviceManagerOptions options_;

    // Start-up state.
    shared_future<void> connecting_;
    bool reconnect_requested_ = false;
    bool connected_ = false;

    std::atomic<unsigned> software_id_{10};
    std::atomic<bool> active_flag_{true};
    std::string persist_dir_;
    const std::shared_ptr<Configuration> default_configuration_;
    const std::shared_ptr<Configuration> configuration_;

    DeviceMap device_map_;
    BusSet enumerated_buses_;
    BusSet connected_buses_;
    // Each connected top bus with the buses of its stack, itself included.
    std::map<std::shared_ptr<IHardwareBus>, BusSet> stack_layers_;

    // Copies of the options that select transports.
    bool bluetooth_classic_ = false;
    bool bluetooth_low_energy_ = false;
    bool bluetooth_le_gatt_ = false;
    bool bluetooth_le_pairing_ = false;
    bool receivers_ = false;
    bool usb_devices_ = false;

    std::shared_ptr<ITimer> retry_timer_;
    unsigned retry_count_ = 0;
    BusSet retry_buses_;

    Whitelist whitelist_;

    std::mutex blescan_mutex_; // serialises disable_blescan; guards ble_scan_holder_
    std::unique_ptr<DelayQueue> ble_scan_holder_;

    // The software id generator: the process's rand() belongs to the application.
    std::mutex random_mutex_; // guards random_
    std::minstd_rand random_;

    std::mutex host_mutex_; // guards host_
    std::shared_ptr<ManagerDeviceHost> host_;

    ::portix::job_queue queue_; // last: stopped first by the destructor
};

// The Windows HID bus of `manager` as the system bus (its Bluetooth buses
// attached). Alone in its file: a test program may define its own.
std::shared_ptr<IHardwareBus> make_system_bus(const std::shared_ptr<DeviceManager>& manager);

} // namespace portix
