#pragma once

#include "core/executor.hpp"
#include "core/safe_executor.hpp"
#include "device/interfaces/IDeviceManager.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace portix {

class DeviceManager;

// The library's process-wide entry point: forwards every device manager
// operation to one DeviceManager that it makes on first use, and shuts that
// manager down on request. The library holds exactly one instance with static
// storage (instance()); tests make their own.
class CPortix : public IDeviceManager {
public:
    CPortix();
    CPortix(const CPortix&) = delete;
    CPortix& operator=(const CPortix&) = delete;
    // Drops the manager without shutting it down; after mark_process_detach it
    // is left alive, so that no thread is joined under the loader lock.
    ~CPortix() override;

    // The library's instance.
    static CPortix& instance();

    // The manager, made on first use; empty (last error ShuttingDown) while
    // stopped, empty without last error once destroyed.
    std::shared_ptr<DeviceManager> get_manager();
    // The current manager or empty; never makes one.
    std::shared_ptr<DeviceManager> existing_manager();
    // Takes the manager out, shuts it down and waits for that.
    void shutdown();
    // Refuses new use, then shuts down (registration entry points).
    void stop_and_shutdown();
    // Process detach, under the loader lock: refuses new use, waits for nothing.
    void mark_process_detach();
    // The manager's arrival and removal producer, sharing the manager's ownership.
    std::shared_ptr<Producer<IIDeviceManager::ArrivalRemoval>> arrival_removal_producer();

    // ---- IIDeviceManager, forwarded ----
    future<void> manager_shutdown_async() override;
    future<DeviceList> devices_async() override;
    future<DeviceList> devices_on_bus_async(std::shared_ptr<IDevice> host) override;
    future<void> set_persist_async(std::string directory) override;
    void set_software_id(unsigned id) override;
    unsigned software_id() override;
    bool config_default(ConfigItem item, bool* value) override;
    bool config_default_value(ConfigItem item) override;
    bool config_get(ConfigItem item, bool* value) override;
    bool config_value(ConfigItem item) override;
    future<void> config_set_async(ConfigItem item, bool value) override;
    future<void> add_arbalest_device(ArbalestDeviceEntry entry) override;
    std::vector<ArbalestDeviceEntry> config_items() override;
    void disable_blescan(unsigned seconds) override;
    bool active() override;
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

    // ---- subscriptions go to the manager's producers ----
    // ConfigChanged subscriptions stay here: only the manager raises it.
    void subscribe(IIDeviceManager::ArrivalRemoval* subscriber, safe_executor executor) override;
    void unsubscribe(IIDeviceManager::ArrivalRemoval* subscriber) override;
    void subscribe(IIDeviceManager::ActiveChanged* subscriber, safe_executor executor) override;
    void unsubscribe(IIDeviceManager::ActiveChanged* subscriber) override;
    void subscribe(IIDeviceManager::UnreportedError* subscriber, safe_executor executor) override;
    void unsubscribe(IIDeviceManager::UnreportedError* subscriber) override;
    void subscribe(IIDeviceManager::SentryEvent* subscriber, safe_executor executor) override;
    void unsubscribe(IIDeviceManager::SentryEvent* subscriber) override;
    using Producer<IIDeviceManager::ConfigChanged>::subscribe;
    using Producer<IIDeviceManager::ConfigChanged>::unsubscribe;

    // The manager's queue; the immediate executor when no manager can be had.
    executor job_queue() const override;

private:
    template <class E>
    void forward_subscribe(E* subscriber, safe_executor executor);
    template <class E>
    void forward_unsubscribe(E* subscriber);

    std::shared_ptr<DeviceManager> manager_; // guarded by manager_mutex_
    mutable std::mutex manager_mutex_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> destroyed_{false};
    std::atomic<bool> process_detached_{false};
};

} // namespace portix
