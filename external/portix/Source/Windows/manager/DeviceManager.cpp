// Construction and destruction of the device manager, its options, identity,
// active state, reporting events and synchronous forms.

#include "Windows/manager/DeviceManager.hpp"

#include "Windows/manager/ManagerDeviceHost.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "core/immediate_executor.hpp"
#include "core/weak_executor.hpp"
#include "device/DelayQueue.hpp"
#include "device/Device.hpp"
#include "device/PerformanceCounter.hpp"
#include "device/Timer.hpp"

namespace portix {

namespace {

// Stores fifteen options explicitly: twelve false and three true (ReceiverReportQuirk,
// ConfigurationCookie, FragmentWindow). Because Configuration::get already reads false for an
// absent key, only the three true ones change what a lookup returns.
void set_defaults(Configuration& table) {
    for (ConfigItem item :
         {ConfigItem::BluetoothClassic, ConfigItem::BluetoothLowEnergy, ConfigItem::BluetoothLeGatt,
          ConfigItem::BluetoothLePairing, ConfigItem::Unused4, ConfigItem::Receivers,
          ConfigItem::UsbDevices, ConfigItem::GattTransportDisabled,
          ConfigItem::ProductResponseCache, ConfigItem::WindowsRuntimeBluetooth,
          ConfigItem::Unused15, ConfigItem::LongReports}) {
        table.set(item, false);
    }
    for (ConfigItem item : {ConfigItem::ReceiverReportQuirk, ConfigItem::ConfigurationCookie,
                            ConfigItem::FragmentWindow}) {
        table.set(item, true);
    }
}

// Builds one fresh table that serves two uses: the unchanging defaults, and the source that
// configuration_ copies at construction.
std::shared_ptr<Configuration> default_table() {
    auto table = std::make_shared<Configuration>();
    set_defaults(*table);
    return table;
}

} // namespace

// default_configuration_ is declared before configuration_, so it is already filled when
// configuration_ copies its options. The copy has no entries, since the default table never
// receives any.
DeviceManager::DeviceManager(DeviceManagerOptions options)
    : options_(std::move(options)), default_configuration_(default_table()),
      configuration_(std::make_shared<Configuration>(default_configuration_)),
      queue_("portix internal jobs", 1, 1, 0) {
    // Microseconds of the steady clock seed the software id generator.
    random_.seed(static_cast<std::uint32_t>(performance_counter_ns() / 1000));
    set_job_queue(queue_);
    // The starting id comes from the generator, so it lies in 10..14 rather than keeping the
    // field's initial 10.
    software_id_.store(random_software_id());
}

DeviceManager::~DeviceManager() {
    // The loop runs over a copy because remove_devices forgets each bus, which changes
    // connected_buses_.
    for (const auto& bus : BusSet(connected_buses_)) {
        remove_devices(bus);
    }
    queue_.stop();
    // Any device still in device_map_ after the bus removals is closed here directly, and no
    // removal is published for it.
    for (auto& [hardware, entry] : device_map_) {
        entry.device->close();
    }
}

executor DeviceManager::weak_queue() {
    // The async jobs below capture a raw `this`. Tying them to weak_from_this() makes them run
    // only while the manager is still owned by a shared pointer.
    return weak_executor(queue_, weak_from_this());
}

std::shared_ptr<ManagerDeviceHost> DeviceManager::device_host() {
    // The host is created once, on the first call. The mutex ensures that callers racing on
    // different threads all receive the same host.
    std::lock_guard lock(host_mutex_);
    if (!host_) {
        // The host may outlive the manager: it takes the factory, not the manager.
        host_ = std::make_shared<ManagerDeviceHost>(
            weak_from_this(), configuration_, queue_, [make = options_.make_device_timer](int id) {
                // When no device timer factory is set, Timer::create is called with the same id.
                return make ? make(id) : std::shared_ptr<ITimer>(Timer::create(id));
            });
    }
    return host_;
}

std::shared_ptr<ITimer> DeviceManager::make_retry_timer() {
    return options_.make_retry_timer ? options_.make_retry_timer(kRetryTimer)
                                     : Timer::create(kRetryTimer);
}

unsigned DeviceManager::random_software_id() {
    std::lock_guard lock(random_mutex_);
    // The modulus gives 0..4, so ids run from 10 to 14. For example, a draw of 123 gives 3, which
    // yields id 13. The lock is there because callers can be on any thread.
    return static_cast<unsigned>(random_() % 5) + 10;
}

// ---- identity and options ----

void DeviceManager::set_software_id(unsigned id) {
    // An id outside 1..15, such as 0 or 16, is replaced by a random id in 10..14.
    software_id_.store(id >= 1 && id <= 15 ? id : random_software_id());
}

bool DeviceManager::config_default_value(ConfigItem item) {
    return default_configuration_->get(item);
}

// value must point to writable storage. The method always returns true.
bool DeviceManager::config_default(ConfigItem item, bool* value) {
    *value = config_default_value(item);
    return true;
}

bool DeviceManager::config_value(ConfigItem item) {
    return configuration_->get(item);
}

bool DeviceManager::config_get(ConfigItem item, bool* value) {
    *value = config_value(item);
    return true;
}

// The change is applied on the manager's worker, so the transport copies and the buses are touched
// only from there.
future<void> DeviceManager::config_set_async(ConfigItem item, bool value) {
    return weak_queue().async([this, item, value] { return config_set_here(item, value); },
                              "DevMgr config_set");
}

future<void> DeviceManager::config_set_here(ConfigItem item, bool value) {
    // The old value is read before writing so that an unchanged value can be recognised below.
    const bool old = configuration_->get(item);
    configuration_->set(item, value);
    // Keeps the six transport copies in step with the table. The table itself is written for every
    // item.
    switch (item) {
    case ConfigItem::BluetoothClassic:
        bluetooth_classic_ = value;
        break;
    case ConfigItem::BluetoothLowEnergy:
        bluetooth_low_energy_ = value;
        break;
    case ConfigItem::BluetoothLeGatt:
        bluetooth_le_gatt_ = value;
        break;
    case ConfigItem::BluetoothLePairing:
        bluetooth_le_pairing_ = value;
        break;
    case ConfigItem::Receivers:
        receivers_ = value;
        break;
    case ConfigItem::UsbDevices:
        usb_devices_ = value;
        break;
    default:
        break;
    }
    // Setting a value it already has stops here: no notification and no reconnect. For example,
    // setting UsbDevices to true twice only acts on the first call.
    if (value == old) {
        return make_ready_future();
    }
    Producer<IIDeviceManager::ConfigChanged>::notify(
        [item, value](IIDeviceManager::ConfigChanged* s) { s->onConfigChanged(item, value); },
        "DeviceManager::ConfigChanged::onConfigChanged");
    // The remaining items, such as ReceiverReportQuirk, ProductResponseCache and BleScan, only
    // notify and never reconnect.
    switch (item) {
    case ConfigItem::BluetoothClassic:
    case ConfigItem::BluetoothLowEnergy:
    case ConfigItem::BluetoothLeGatt:
    case ConfigItem::BluetoothLePairing:
    case ConfigItem::Receivers:
    case ConfigItem::UsbDevices:
    case ConfigItem::GattTransportDisabled:
    case ConfigItem::ConfigurationCookie:
    case ConfigItem::WindowsRuntimeBluetooth:
    case ConfigItem::Unused15:
    case ConfigItem::LongReports:
    case ConfigItem::FragmentWindow:
        // These select buses and what the devices read when they are made.
        return reconnect_buses();
    default:
        return make_ready_future();
    }
}

// ---- active state ----

future<void> DeviceManager::set_active_async(bool active) {
    return weak_queue().async(
        [this, active] {
            // The manager subscribes itself to its own ActiveChanged producer, with delivery on
            // the weak queue, so onActiveChanged runs on the worker.
            Subscriber<IIDeviceManager::ActiveChanged>::subscribe(
                std::shared_ptr<Producer<IIDeviceManager::ActiveChanged>>(shared_from_this()),
                weak_queue());
            const bool old = active_flag_.exchange(active);
            // Only a repeated false is dropped. A repeated true publishes again, which makes the
            // enumerated buses enumerate again.
            if (old == active && !active) {
                return;
            }
            publish_active(active);
        },
        "DevMgr set_active");
}

void DeviceManager::publish_active(bool active) {
    // Subscribers are notified first, and then the device host.
    Producer<IIDeviceManager::ActiveChanged>::notify(
        [active](IIDeviceManager::ActiveChanged* s) { s->onActiveChanged(active); },
        "DeviceManager::ActiveChanged::onActiveChanged");
    device_host()->publish_active(active);
}

void DeviceManager::onActiveChanged(bool active) {
    // Becoming inactive needs no work here. Becoming active starts an enumeration of each
    // enumerated bus and ignores its outcome.
    if (!active) {
        return;
    }
    // The loop iterates a copy, so changes these calls make to enumerated_buses_ do not disturb
    // it.
    for (const auto& bus : BusSet(enumerated_buses_)) {
        bus->enumerate_async().ignore();
        bus->devices();
    }
}

// ---- reporting ----

void DeviceManager::unreported_error(const char* source) {
    const ErrorStatus status = last_error_status();
    const ErrorCode code = status.effective_code();
    // Nothing is published when the recorded status resolves to Success.
    if (code == ErrorCode::Success) {
        return;
    }
    // The source is copied: the handlers run later, on other threads. Details
    // are static texts.
    std::string source_text = source ? source : "";
    const char* detail = status.effective_detail();
    const std::uint32_t system_error = status.effective_sys();
    Producer<IIDeviceManager::UnreportedError>::notify(
        [source_text, code, detail, system_error](IIDeviceManager::UnreportedError* s) {
            s->onUnreportedError(source_text.c_str(), code, detail, system_error);
        },
        "DeviceManager::UnreportedError::onUnreportedError");
}

void DeviceManager::sentry_event(SentryEvent::Severity severity, SentryEvent::Category category,
                                 std::string text, bool flagged) {
    // The text is moved into the handler lambda, and each subscriber then receives it from there.
    Producer<IIDeviceManager::SentryEvent>::notify(
        [severity, category, text = std::move(text), flagged](IIDeviceManager::SentryEvent* s) {
            s->onSentryEvent(severity, category, text, flagged);
        },
        "DeviceManager::SentryEvent::onSentryEvent");
}

// ---- whitelist, persistence, Bluetooth LE scan ----

void DeviceManager::set_whitelist(Whitelist whitelist) {
    // The caller blocks until the job has run on the worker. The reconnect, however, is ignored,
    // so this returns before the reconnect finishes. A reconnect is requested only when devices
    // already exist.
    weak_queue()
        .async(
            [this, whitelist = std::move(whitelist)] {
                whitelist_ = whitelist;
                if (!device_map_.empty()) {
                    reconnect_buses().ignore();
                }
            },
            "set_whitelist")
        .get();
}

future<void> DeviceManager::set_persist_async(std::string directory) {
    return weak_queue().async([this, directory] { set_persist_here(directory); },
                              "DevMgr set_persist");
}

void DeviceManager::set_persist_here(std::string directory) {
    // A trailing separator is added when missing. For example, "data" becomes "data/", while
    // "data\\" and an empty string stay as they are.
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') {
        directory += '/';
    }
    persist_dir_ = directory;
    for (const auto& [hardware, entry] : device_map_) {
        // Only devices of type Device receive the directory; the cast skips all others.
        if (auto device = std::dynamic_pointer_cast<Device>(entry.device)) {
            device->set_persist(directory);
        }
    }
    for (const auto& bus : enumerated_buses_) {
        bus->set_persist(directory);
    }
}

void DeviceManager::disable_blescan(unsigned seconds) {
    std::lock_guard lock(blescan_mutex_);
    // The queue it replaces cuts its wait short, which leaves option 5 alone.
    ble_scan_holder_.reset();
    ble_scan_holder_ = std::make_unique<DelayQueue>("ble scan");
    // config_set waits on the worker, so BleScan is already true when the timer is armed.
    config_set(ConfigItem::BleScan, true);
    const std::int64_t deadline = deadline_after(ble_scan_holder_->clock().now_ns(),
                                                 static_cast<std::int64_t>(seconds) * 1000);
    // A weak pointer is used so the pending wait does not keep the manager alive.
    std::weak_ptr<DeviceManager> weak = weak_from_this();
    auto wait = ble_scan_holder_->wait_until(deadline);
    wait.via(immediate_executor());
    wait.then(
            [weak](future<void> waited) {
                // get() is called first, so a wait that ended early stops here before the option
                // is touched.
                waited.get();
                if (auto self = weak.lock()) {
                    self->config_set_async(ConfigItem::BleScan, false).ignore();
                }
            },
            "disable blescan")
        .ignore();
}

// ---- synchronous forms ----

IIDeviceManager::DeviceList DeviceManager::devices() {
    // Each synchronous form waits, through sync_get, for its async counterpart. set_persist,
    // set_active and config_set turn a future<void> into a bool.
    return sync_get(devices_async());
}

IIDeviceManager::DeviceList DeviceManager::devices_on_bus(std::shared_ptr<IDevice> host) {
    return sync_get(devices_on_bus_async(std::move(host)));
}

bool DeviceManager::set_persist(std::string directory) {
    return sync_get(set_persist_async(std::move(directory)));
}

bool DeviceManager::set_active(bool active) {
    return sync_get(set_active_async(active));
}

bool DeviceManager::config_set(ConfigItem item, bool value) {
    return sync_get(config_set_async(item, value));
}

} // namespace portix
