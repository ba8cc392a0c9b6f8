// A device manager over a scriptable system bus, with fake retry timers, and a
// log of every event the manager raises.
#pragma once

#include "Windows/manager/DeviceManager.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/safe_executor.hpp"
#include "device/interfaces/IDevice.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/common/Present.hpp"
#include "tests/common/SystemBusSeam.hpp"
#include "tests/common/TextEventLog.hpp"
#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/sim/FakeHardwareBus.hpp"
#include "tests/sim/FakeHardwareDevice.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::manager {

// Every event of the manager, as text in the order of delivery: "+id" and
// "-id" for arrival and removal (id: the device's hardware id), "active 1",
// "config 7=1", "error <source> <code>", "sentry <severity> <category> <text>".
class EventLog : public TextEventLog<portix::IDevice>,
                 public portix::IIDeviceManager::ArrivalRemoval,
                 public portix::IIDeviceManager::ActiveChanged,
                 public portix::IIDeviceManager::ConfigChanged,
                 public portix::IIDeviceManager::UnreportedError,
                 public portix::IIDeviceManager::SentryEvent {
public:
    void onDeviceArrival(std::shared_ptr<portix::IDevice> device) override {
        add("+" + device->hardware_id(), device);
    }
    void onDeviceRemoval(std::shared_ptr<portix::IDevice> device) override {
        add("-" + device->hardware_id(), device);
    }
    void onActiveChanged(bool active) override {
        add(std::string("active ") + (active ? "1" : "0"));
    }
    void onConfigChanged(portix::ConfigItem item, bool value) override {
        add("config " + std::to_string(static_cast<int>(item)) + "=" + (value ? "1" : "0"));
    }
    void onUnreportedError(const char* source, portix::ErrorCode code, const char* detail,
                           std::uint32_t) override {
        add(std::string("error ") + source + " " + std::to_string(static_cast<int>(code)));
        std::lock_guard lock(log_mutex_);
        details_.push_back(detail ? detail : "");
    }
    void onSentryEvent(Severity severity, Category category, std::string text,
                       bool flagged) override {
        add("sentry " + std::to_string(static_cast<int>(severity)) + " " +
            std::to_string(static_cast<int>(category)) + " " + text + (flagged ? " !" : ""));
    }

    // Subscribes to every event of the manager; deliveries run on the manager's worker.
    void subscribe_all(portix::IDeviceManager& manager) {
        subscribe_to<portix::IIDeviceManager::ActiveChanged>(manager);
        subscribe_to<portix::IIDeviceManager::ConfigChanged>(manager);
        subscribe_to<portix::IIDeviceManager::UnreportedError>(manager);
        subscribe_to<portix::IIDeviceManager::SentryEvent>(manager);
        subscribe_to<portix::IIDeviceManager::ArrivalRemoval>(manager);
    }
    template <class E>
    void subscribe_to(portix::IDeviceManager& manager) {
        static_cast<portix::Producer<E>&>(manager).subscribe(
            this, portix::safe_executor(portix::immediate_executor()));
    }
    template <class E>
    void unsubscribe_from(portix::IDeviceManager& manager) {
        static_cast<portix::Producer<E>&>(manager).unsubscribe(this);
    }
    void unsubscribe_all(portix::IDeviceManager& manager) {
        unsubscribe_from<portix::IIDeviceManager::ActiveChanged>(manager);
        unsubscribe_from<portix::IIDeviceManager::ConfigChanged>(manager);
        unsubscribe_from<portix::IIDeviceManager::UnreportedError>(manager);
        unsubscribe_from<portix::IIDeviceManager::SentryEvent>(manager);
        unsubscribe_from<portix::IIDeviceManager::ArrivalRemoval>(manager);
    }

    using TextEventLog::events;
    // Only the events that start with `prefix`.
    std::vector<std::string> events(const std::string& prefix) {
        std::vector<std::string> matching;
        for (const auto& e : events()) {
            if (e.rfind(prefix, 0) == 0) {
                matching.push_back(e);
            }
        }
        return matching;
    }
    std::vector<std::string> details() {
        std::lock_guard lock(log_mutex_);
        return details_;
    }

private:
    std::vector<std::string> details_; // guarded by log_mutex_
};

// A bus whose enumeration completes when the test opens its gate, that can
// ask to be combined, and that records the directories it was given.
class ScriptedBus : public FakeHardwareBus {
public:
    portix::future<void> enumerate_async() override {
        std::lock_guard lock(script_mutex_);
        ++enumerations_;
        if (!gated_) {
            return portix::make_ready_future();
        }
        gates_.push_back(std::make_shared<portix::promise<void>>());
        return gates_.back()->get_future();
    }
    bool needs_combining() override { return combining_.load(); }
    void set_persist(std::string directory) override {
        std::lock_guard lock(script_mutex_);
        persisted_.push_back(std::move(directory));
    }

    // Enumerations wait for open_gates from now on.
    void close_gate() {
        std::lock_guard lock(script_mutex_);
        gated_ = true;
    }
    // Completes every waiting enumeration, and the later ones at once.
    void open_gates() {
        std::vector<std::shared_ptr<portix::promise<void>>> waiting;
        {
            std::lock_guard lock(script_mutex_);
            gated_ = false;
            waiting.swap(gates_);
        }
        for (auto& gate : waiting) {
            gate->set_value();
        }
    }
    int waiting_enumerations() {
        std::lock_guard lock(script_mutex_);
        return static_cast<int>(gates_.size());
    }
    int enumerations() {
        std::lock_guard lock(script_mutex_);
        return enumerations_;
    }
    void set_combining(bool combining) { combining_.store(combining); }
    std::vector<std::string> persisted() {
        std::lock_guard lock(script_mutex_);
        return persisted_;
    }

private:
    std::mutex script_mutex_; // guards the fields below
    bool gated_ = false;
    std::vector<std::shared_ptr<portix::promise<void>>> gates_;
    int enumerations_ = 0;
    std::vector<std::string> persisted_;
    std::atomic<bool> combining_{false};
};

class ManagerTest : public ::testing::Test {
protected:
    void TearDown() override { drop_manager(); }

    // Releases the manager and waits until it is released. A job that was
    // just finishing may hold it a moment longer and destroy it on the
    // manager's worker, which announces the removal of its devices: the log
    // leaves first.
    void drop_manager() {
        if (manager_) {
            log_.unsubscribe_all(*manager_);
        }
        std::weak_ptr<portix::DeviceManager> weak = manager_;
        manager_.reset();
        EXPECT_TRUE(eventually([&] { return weak.expired(); }));
    }

    // A manager whose system bus is system_bus_, with fake retry timers.
    std::shared_ptr<portix::DeviceManager> make_manager(portix::DeviceManagerOptions options = {}) {
        if (!options.make_retry_timer) {
            options.make_retry_timer = [this](int id) {
                auto timer = std::make_shared<FakeTimer>(id);
                std::lock_guard lock(timers_mutex_);
                retry_timers_.push_back(timer);
                return timer;
            };
        }
        manager_ = std::make_shared<portix::DeviceManager>(std::move(options));
        return manager_;
    }

    // Starts the buses the way the driver does (option 7 on, then subscribe)
    // and waits for it.
    void start(bool usb_devices = true) {
        if (!manager_) {
            make_manager();
        }
        if (usb_devices) {
            ASSERT_TRUE(manager_->config_set(portix::ConfigItem::UsbDevices, true));
        }
        log_.subscribe_all(*manager_);
        manager_->devices();
    }

    std::shared_ptr<FakeHardwareDevice> hardware(std::string id, std::uint16_t product = 0x1A01,
                                                 int connection_type = 0, int device_index = 0) {
        FakeHardwareDevice::Options o;
        o.id = std::move(id);
        o.product_id = product;
        o.connection_type = connection_type;
        o.device_index = device_index;
        o.bus = system_bus_;
        return FakeHardwareDevice::create(o);
    }

    // Runs `job` on the manager's queue and returns its value (the outcome of
    // the future it returns, when it returns one).
    template <class F>
    auto on_queue(F job) {
        return get_in_time(manager_->job_queue().async(std::move(job), "test on queue"));
    }

    std::vector<std::string> device_ids() {
        std::vector<std::string> ids;
        for (const auto& d : manager_->devices()) {
            ids.push_back(d->hardware_id());
        }
        return ids;
    }

    std::shared_ptr<FakeTimer> retry_timer() {
        std::lock_guard lock(timers_mutex_);
        return retry_timers_.empty() ? nullptr : retry_timers_.back();
    }
    std::size_t retry_timers_made() {
        std::lock_guard lock(timers_mutex_);
        return retry_timers_.size();
    }

    std::shared_ptr<ScriptedBus> system_bus_ = std::make_shared<ScriptedBus>();
    SystemBusScope system_bus_scope_{[this](const auto&) { return system_bus_; }};
    std::mutex timers_mutex_; // guards retry_timers_
    std::vector<std::shared_ptr<FakeTimer>> retry_timers_;
    EventLog log_;
    std::shared_ptr<portix::DeviceManager> manager_;
};

} // namespace ffbtest::manager
