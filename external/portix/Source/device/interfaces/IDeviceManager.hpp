#pragma once

// The device manager as the driver and the library root see it. IIDeviceManager
// is the pure interface (the event interfaces it raises, then its operations in
// slot order); IDeviceManager adds one producer per event and the executor the
// manager runs its jobs on.

#include "core/ErrorCode.hpp"
#include "core/IJobQueueAccess.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"
#include "device/interfaces/ArbalestDeviceEntry.hpp"
#include "device/interfaces/ConfigItem.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace portix {

class IDevice;

class IIDeviceManager {
public:
    // A protocol-level device was stored and initialised, or closed and dropped.
    class ArrivalRemoval {
    public:
        virtual void onDeviceArrival(std::shared_ptr<IDevice> /*device*/) {}
        virtual void onDeviceRemoval(std::shared_ptr<IDevice> /*device*/) {}
        virtual ~ArrivalRemoval() = default;
    };

    class ActiveChanged {
    public:
        virtual void onActiveChanged(bool /*active*/) {}
        virtual ~ActiveChanged() = default;
    };

    class ConfigChanged {
    public:
        virtual void onConfigChanged(ConfigItem /*item*/, bool /*value*/) {}
        virtual ~ConfigChanged() = default;
    };

    // A failure no caller saw. The texts live for the duration of the call.
    class UnreportedError {
    public:
        virtual void onUnreportedError(const char* /*source*/, ErrorCode /*code*/,
                                       const char* /*detail*/, std::uint32_t /*system_error*/) {}
        virtual ~UnreportedError() = default;
    };

    class SentryEvent {
    public:
        enum class Severity : int { Debug = 0, Info = 1, Warning = 2, Error = 3, Fatal = 4 };
        enum class Category : int { General = 0, Device = 1, Transport = 2, Protocol = 3 };
        virtual void onSentryEvent(Severity /*severity*/, Category /*category*/,
                                   std::string /*text*/, bool /*flagged*/) {}
        virtual ~SentryEvent() = default;
    };

    // Pairs of (vendor id, product id).
    using Whitelist = std::set<std::pair<std::uint32_t, std::uint32_t>>;
    using DeviceList = std::vector<std::shared_ptr<IDevice>>;

    virtual ~IIDeviceManager() = default;

    virtual future<void> manager_shutdown_async() = 0;
    virtual future<DeviceList> devices_async() = 0;
    // The devices behind a receiver or behind a device's accessory bus.
    virtual future<DeviceList> devices_on_bus_async(std::shared_ptr<IDevice> host) = 0;
    virtual future<void> set_persist_async(std::string directory) = 0;
    // 1..15 are kept; any other value picks one from 10 to 14.
    virtual void set_software_id(unsigned id) = 0;
    virtual unsigned software_id() = 0;
    virtual bool config_default(ConfigItem item, bool* value) = 0;
    virtual bool config_default_value(ConfigItem item) = 0;
    virtual bool config_get(ConfigItem item, bool* value) = 0;
    virtual bool config_value(ConfigItem item) = 0;
    virtual future<void> config_set_async(ConfigItem item, bool value) = 0;
    virtual future<void> add_arbalest_device(ArbalestDeviceEntry entry) = 0;
    virtual std::vector<ArbalestDeviceEntry> config_items() = 0;
    // Turns the Bluetooth LE scan option on for that many seconds.
    virtual void disable_blescan(unsigned seconds) = 0;
    virtual bool active() = 0;
    virtual future<void> set_active_async(bool active) = 0;
    // Publishes the calling thread's last error, when one is set.
    virtual void unreported_error(const char* source) = 0;
    virtual void sentry_event(SentryEvent::Severity severity, SentryEvent::Category category,
                              std::string text, bool flagged) = 0;

    // Synchronous forms: an empty list or false with the thread's last error.
    // They wait for the manager's queue and must not be called from it.
    virtual DeviceList devices() = 0;
    virtual DeviceList devices_on_bus(std::shared_ptr<IDevice> host) = 0;
    virtual bool set_persist(std::string directory) = 0;
    virtual bool set_active(bool active) = 0;
    virtual bool config_set(ConfigItem item, bool value) = 0;
    // Throws the failure of the change.
    virtual void set_whitelist(Whitelist whitelist) = 0;
};

class IDeviceManager : public IIDeviceManager,
                       public Producer<IIDeviceManager::ArrivalRemoval>,
                       public Producer<IIDeviceManager::ActiveChanged>,
                       public Producer<IIDeviceManager::ConfigChanged>,
                       public Producer<IIDeviceManager::UnreportedError>,
                       public Producer<IIDeviceManager::SentryEvent>,
                       public virtual IJobQueueAccess {
public:
    ~IDeviceManager() override = default;
};

} // namespace portix
