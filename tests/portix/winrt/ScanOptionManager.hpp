/*
 * A device manager reduced to one map of boolean options, for tests that switch options such as
 * the scan option on and off. Every way of setting an option goes through `set_option`, which
 * stores the value and then notifies the ConfigChanged subscribers. Options never set read as
 * false. Every other call of the interface answers with an empty or fixed result, or a future that
 * is already ready.
 */
#pragma once

#include "core/immediate_executor.hpp"
#include "core/make_ready_future.hpp"
#include "device/interfaces/IDeviceManager.hpp"

#include <map>
#include <mutex>

namespace ffbtest::winrt {

// A device manager that only keeps configuration options and raises their
// changes, as the runtime Bluetooth bus needs of it; the rest answers neutrally.
class ScanOptionManager : public portix::IDeviceManager {
public:
    ScanOptionManager() { set_job_queue(portix::immediate_executor()); }

    // Sets the option and raises the change to the subscribers.
    void set_option(portix::ConfigItem item, bool value) {
        {
            std::lock_guard lock(options_mutex_);
            // There is no check against the old value, so setting the same value twice raises two
            // changes.
            options_[item] = value;
        }
        // Subscribers are notified only after the lock is released. If a subscriber reads an
        // option back from its handler, `config_get` locks the same non-recursive mutex, and
        // holding it here could deadlock.
        portix::Producer<ConfigChanged>::notify(
            [item, value](ConfigChanged* s) { s->onConfigChanged(item, value); },
            "DeviceManager::ConfigChanged::onConfigChanged");
    }
    // Lets tests check that a bus has subscribed to option changes, or has dropped its
    // subscription.
    unsigned config_subscribers() { return portix::Producer<ConfigChanged>::subscriber_count(); }

    bool config_get(portix::ConfigItem item, bool* value) override {
        std::lock_guard lock(options_mutex_);
        const auto at = options_.find(item);
        *value = at != options_.end() && at->second;
        return true;
    }
    bool config_value(portix::ConfigItem item) override {
        bool value = false;
        config_get(item, &value);
        return value;
    }
    bool config_set(portix::ConfigItem item, bool value) override {
        set_option(item, value);
        return true;
    }
    portix::future<void> config_set_async(portix::ConfigItem item, bool value) override {
        set_option(item, value);
        // The value and its notification are already in place before the ready future is returned.
        return portix::make_ready_future();
    }

    portix::future<void> manager_shutdown_async() override { return portix::make_ready_future(); }
    portix::future<DeviceList> devices_async() override {
        return portix::make_ready_future(DeviceList{});
    }
    portix::future<DeviceList> devices_on_bus_async(std::shared_ptr<portix::IDevice>) override {
        return portix::make_ready_future(DeviceList{});
    }
    portix::future<void> set_persist_async(std::string) override {
        return portix::make_ready_future();
    }
    void set_software_id(unsigned) override {}
    unsigned software_id() override { return 1; }
    // No option has a default, so asking for one fails and leaves `value` untouched.
    bool config_default(portix::ConfigItem, bool*) override { return false; }
    bool config_default_value(portix::ConfigItem) override { return false; }
    portix::future<void> add_arbalest_device(portix::ArbalestDeviceEntry) override {
        return portix::make_ready_future();
    }
    std::vector<portix::ArbalestDeviceEntry> config_items() override { return {}; }
    void disable_blescan(unsigned) override {}
    bool active() override { return true; }
    portix::future<void> set_active_async(bool) override { return portix::make_ready_future(); }
    void unreported_error(const char*) override {}
    void sentry_event(SentryEvent::Severity, SentryEvent::Category, std::string, bool) override {}
    DeviceList devices() override { return {}; }
    DeviceList devices_on_bus(std::shared_ptr<portix::IDevice>) override { return {}; }
    bool set_persist(std::string) override { return true; }
    bool set_active(bool) override { return true; }
    void set_whitelist(Whitelist) override {}

private:
    std::mutex options_mutex_; // guards options_
    std::map<portix::ConfigItem, bool> options_;
};

} // namespace ffbtest::winrt
