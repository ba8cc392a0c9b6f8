// Stand-ins for what the sub-devices (0x0009) and accessory bridge (0x0003)
// features use around their device: an accessory bus that records every
// announcement, a scripted device that can become such a bus, and a device
// manager that keeps Arbalest device entries and can hold their addition.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "core/immediate_executor.hpp"
#include "core/make_ready_future.hpp"
#include "core/promise.hpp"
#include "device/interfaces/IAccessoryBus.hpp"
#include "device/interfaces/IDeviceManager.hpp"
#include "tests/portix/features/FeatureTestDevice.hpp"

namespace ffbtest::features {

// One set_subdevice_present call.
struct Announcement {
    // Fields follow the argument order of set_subdevice_present, so a brace initialiser in a test
    // reads like the call that should have been made.
    int slot;
    bool present;
    bool connected;
    int product_id;
    std::string name;
    int report_size;
    int kind;

    // Defaulted equality compares every field in order, which lets EXPECT_EQ compare whole vectors
    // of calls; the stream operator gives gtest a readable listing when they differ.
    bool operator==(const Announcement&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Announcement& a) {
        return out << "{" << a.slot << ", " << a.present << ", " << a.connected << ", "
                   << a.product_id << ", \"" << a.name << "\", " << a.report_size << ", " << a.kind
                   << "}";
    }
};

class FakeAccessoryBus : public portix::IAccessoryBus {
public:
    // The immediate executor is the job queue for notify, which is why tests can check what
    // reenumerate caused right after it returns.
    FakeAccessoryBus() { set_job_queue(portix::immediate_executor()); }

    void set_subdevice_present(int slot, bool present, bool connected, int product_id,
                               std::string name, int report_size, int kind) override {
        std::lock_guard lock(bus_mutex_);
        // Each call is appended and never merged, so repeated announcements for one slot appear
        // twice and the vector keeps call order.
        calls_.push_back(
            {slot, present, connected, product_id, std::move(name), report_size, kind});
    }
    bool subdevice_connected(int slot) override {
        std::lock_guard lock(bus_mutex_);
        // A slot never passed to set_connected reads as not connected; checking count first stops
        // operator[] from inserting a false entry for it.
        return connected_.count(slot) != 0 && connected_[slot];
    }

    // Test-side control of what subdevice_connected answers; it records no announcement.
    void set_connected(int slot, bool connected) {
        std::lock_guard lock(bus_mutex_);
        connected_[slot] = connected;
    }
    // Returns a copy taken under the lock, so the caller can compare it while announcements keep
    // arriving.
    std::vector<Announcement> calls() const {
        std::lock_guard lock(bus_mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard lock(bus_mutex_);
        calls_.clear();
    }
    // As the bus does when the device manager becomes active again.
    void reenumerate() {
        // Delivers onReenumerate to each Reenumerate subscriber through the job queue set in the
        // constructor.
        notify([](Reenumerate* s) { s->onReenumerate(); },
               "IAccessoryBus::Reenumerate::onReenumerate");
    }

private:
    // Mutable so the const calls() can lock it.
    mutable std::mutex bus_mutex_; // guards calls_ and connected_
    std::vector<Announcement> calls_;
    std::map<int, bool> connected_;
};

// Keeps Arbalest device entries; everything else answers neutrally.
class FakeEntryManager : public portix::IDeviceManager {
public:
    FakeEntryManager() { set_job_queue(portix::immediate_executor()); }

    // adds_ counts every call, held or not, so additions() can exceed config_items().size() while
    // additions are held or after a failed finish_held.
    portix::future<void> add_arbalest_device(portix::ArbalestDeviceEntry entry) override {
        std::lock_guard lock(manager_mutex_);
        ++adds_;
        // Without a hold the entry is stored at once and the returned future is already ready.
        if (!hold_) {
            entries_.push_back(std::move(entry));
            return portix::make_ready_future();
        }
        // With a hold the entry waits in held_ beside a promise; the promise is shared so
        // finish_held can complete it after dropping the lock.
        held_.push_back({std::make_shared<portix::promise<void>>(), std::move(entry)});
        return held_.back().done->get_future();
    }
    // Only entries whose addition succeeded appear here; held and failed ones never do.
    std::vector<portix::ArbalestDeviceEntry> config_items() override {
        std::lock_guard lock(manager_mutex_);
        return entries_;
    }

    // Additions complete only through finish_held.
    void hold_additions(bool hold) {
        std::lock_guard lock(manager_mutex_);
        hold_ = hold;
    }
    // Completes the oldest held addition, failed with `code` unless Success;
    // its entry is kept only when it succeeds, as the manager's job does.
    void finish_held(portix::ErrorCode code = portix::ErrorCode::Success) {
        // The promise is taken out under the lock but completed after it is released, because
        // completing it can run continuations, and one that calls back into this manager would
        // block on the non-recursive manager_mutex_.
        std::shared_ptr<portix::promise<void>> done;
        {
            std::lock_guard lock(manager_mutex_);
            // ASSERT_FALSE returns from this void function on failure, so finishing with nothing
            // held records a failure and completes nothing.
            ASSERT_FALSE(held_.empty());
            done = held_.front().done;
            if (code == portix::ErrorCode::Success) {
                entries_.push_back(held_.front().entry);
            }
            // Popped whether it succeeds or fails, so each call uses up exactly one held addition,
            // oldest first.
            held_.pop_front();
        }
        if (code == portix::ErrorCode::Success) {
            done->set_value();
        } else {
            // The code is set as the last error first, so last_error_exception_ptr builds the
            // exception the waiting future then throws.
            portix::set_last_error_code(code);
            done->set_exception(portix::last_error_exception_ptr());
        }
    }
    int additions() const {
        std::lock_guard lock(manager_mutex_);
        return adds_;
    }

    // The overrides from here on return ready futures, empty lists, false or nothing, apart from
    // software_id and active, so a feature touching them sees a manager with no devices or
    // configuration.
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
    // Same software id that FakeHubDevice::create gives its device.
    unsigned software_id() override { return 1; }
    bool config_default(portix::ConfigItem, bool*) override { return false; }
    bool config_default_value(portix::ConfigItem) override { return false; }
    bool config_get(portix::ConfigItem, bool*) override { return false; }
    bool config_value(portix::ConfigItem) override { return false; }
    portix::future<void> config_set_async(portix::ConfigItem, bool) override {
        return portix::make_ready_future();
    }
    void disable_blescan(unsigned) override {}
    bool active() override { return true; }
    portix::future<void> set_active_async(bool) override { return portix::make_ready_future(); }
    void unreported_error(const char*) override {}
    void sentry_event(SentryEvent::Severity, SentryEvent::Category, std::string, bool) override {}
    DeviceList devices() override { return {}; }
    DeviceList devices_on_bus(std::shared_ptr<portix::IDevice>) override { return {}; }
    bool set_persist(std::string) override { return false; }
    bool set_active(bool) override { return false; }
    bool config_set(portix::ConfigItem, bool) override { return false; }
    void set_whitelist(Whitelist) override {}

private:
    mutable std::mutex manager_mutex_; // guards the four fields below
    std::vector<portix::ArbalestDeviceEntry> entries_;
    // One held addition: the promise behind the future add_arbalest_device returned, and the entry
    // to store if it succeeds.
    struct Held {
        std::shared_ptr<portix::promise<void>> done;
        portix::ArbalestDeviceEntry entry;
    };
    std::deque<Held> held_;
    // Read at call time, so changing it affects only later additions; ones already held still need
    // finish_held.
    bool hold_ = false;
    int adds_ = 0;
};

// A scripted device that becomes an accessory bus on request, as long as
// it has a device manager (else ShuttingDown, as the device core answers).
class FakeHubDevice : public FakeDevice {
public:
    // The constructor is private, so create is the way in; make_shared cannot reach a private
    // constructor, hence the explicit new.
    static std::shared_ptr<FakeHubDevice> create(int protocol) {
        Options options;
        options.software_id = 1;
        options.product_id = 0x1234;
        options.protocol = protocol;
        return std::shared_ptr<FakeHubDevice>(new FakeHubDevice(options));
    }

    std::shared_ptr<portix::IAccessoryBus> become_accessory_bus() override {
        std::lock_guard lock(hub_mutex_);
        // The bus is created once and then reused; later calls return the same object and are
        // still counted.
        if (!bus_) {
            // Without a manager the call sets ShuttingDown as the last error and returns null;
            // bus_ stays empty, so a call after set_manager can still succeed.
            if (!manager_) {
                portix::set_last_error_code(portix::ErrorCode::ShuttingDown);
                return nullptr;
            }
            bus_ = std::make_shared<FakeAccessoryBus>();
        }
        // Only successful calls are counted; a refusal for lack of a manager is not.
        ++become_calls_;
        return bus_;
    }
    void remove_accessory_bus() override {
        std::lock_guard lock(hub_mutex_);
        // Only counted: the bus stays in place, so accessory_bus() and bus() still return it
        // afterwards.
        ++remove_calls_;
    }
    std::shared_ptr<portix::IAccessoryBus> accessory_bus() override {
        std::lock_guard lock(hub_mutex_);
        return bus_;
    }
    // Hands out a weak reference; the device itself keeps the manager alive through manager_.
    std::weak_ptr<portix::IDeviceManager> manager() override {
        std::lock_guard lock(hub_mutex_);
        return manager_;
    }

    // Must happen before the first become_accessory_bus for that call to succeed.
    void set_manager(std::shared_ptr<FakeEntryManager> manager) {
        std::lock_guard lock(hub_mutex_);
        manager_ = std::move(manager);
    }
    // Same object as accessory_bus(), typed as the fake so tests can use calls(), clear(),
    // set_connected() and reenumerate().
    std::shared_ptr<FakeAccessoryBus> bus() {
        std::lock_guard lock(hub_mutex_);
        return bus_;
    }
    int become_calls() {
        std::lock_guard lock(hub_mutex_);
        return become_calls_;
    }
    int remove_calls() {
        std::lock_guard lock(hub_mutex_);
        return remove_calls_;
    }

private:
    using FakeDevice::FakeDevice;

    std::mutex hub_mutex_; // guards the four fields below
    std::shared_ptr<FakeEntryManager> manager_;
    std::shared_ptr<FakeAccessoryBus> bus_;
    int become_calls_ = 0;
    int remove_calls_ = 0;
};

} // namespace ffbtest::features
