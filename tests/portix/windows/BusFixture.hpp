// A Win32Bus over the simulated Windows system, with a fake device manager
// as its host, and a subscriber that records the bus's events.
#pragma once

#include "Windows/hid/Win32Bus.hpp"
#include "Windows/hid/Win32Device.hpp"
#include "Windows/manager/StandardBuses.hpp"
#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/winsim/FakeWin32System.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::windows {

// Paths as the simulated system spells them; the bus lowers them.
inline const std::wstring kWheelPath = L"\\\\?\\HID#VID_2E4B&PID_1A01&Col01#Sim#{4d1e55b2}";
// The lowered form of kWheelPath, which is what the bus reports as the device id.
inline const std::string kWheelId = "\\\\?\\hid#vid_2e4b&pid_1a01&col01#sim#{4d1e55b2}";
inline const std::wstring kSecondPath = L"\\\\?\\HID#VID_2E4B&PID_1A01&Col02#Sim#{4d1e55b2}";
inline const std::string kSecondId = "\\\\?\\hid#vid_2e4b&pid_1a01&col02#sim#{4d1e55b2}";
inline constexpr std::uint16_t kVendor = 0x2E4B;
inline constexpr std::uint16_t kProduct = 0x1A01;

// Records the plug, unplug and power events of a bus, which may arrive on other threads, and lets
// a test wait until a given number of them has arrived.
class PlugLog : public portix::Subscriber<portix::IIHardwareBus::PlugUnplug> {
public:
    struct Event {
        char kind; // 'p' plug, 'u' unplug, 's' suspend, 'r' resume
        std::string id;
        std::shared_ptr<portix::IHardwareDevice> device;
    };
    void onPlug(std::shared_ptr<portix::IHardwareDevice> device) override {
        add({'p', device->id(), device});
    }
    void onUnplug(std::shared_ptr<portix::IHardwareDevice> device) override {
        add({'u', device->id(), device});
    }
    // Power events carry neither an id nor a device.
    void onPowerChange(bool suspending) override { add({suspending ? 's' : 'r', {}, nullptr}); }

    // Returns false if fewer than count events have arrived after 10 s, so a test fails instead of
    // hanging.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(log_mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return events_.size() >= count; });
    }
    std::vector<Event> events() {
        std::lock_guard lock(log_mutex_);
        return events_;
    }
    // One letter per event in arrival order, for example "pu" for a plug followed by an unplug.
    std::string kinds() {
        std::lock_guard lock(log_mutex_);
        std::string text;
        for (const auto& e : events_) {
            text += e.kind;
        }
        return text;
    }

private:
    void add(Event event) {
        std::lock_guard lock(log_mutex_);
        events_.push_back(std::move(event));
        // Notifying while the lock is held wakes wait_for only after the new event can be seen.
        changed_.notify_all();
    }
    std::mutex log_mutex_; // guards events_
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Each test gets a new fake device manager as host and a new simulated system; make_bus builds the
// bus over them and keeps it in bus_.
class BusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = std::make_shared<ffbtest::FakeDeviceManager>();
        system_ = std::make_shared<FakeWin32System>();
    }
    void TearDown() override {
        // The bus is released before the host it was created with.
        bus_.reset();
        host_.reset();
    }

    std::shared_ptr<portix::Win32Bus> make_bus(portix::Win32Bus::Options options = {}) {
        auto system = system_;
        // Only options that the test left unset are filled in: the system defaults to this
        // fixture's system_, and a zero request timeout becomes 5000 ms.
        if (!options.make_system) {
            options.make_system = [system] { return system; };
        }
        if (!options.request_timeout_ms) {
            options.request_timeout_ms = 5000;
        }
        // records_ is passed in as it stands, empty unless a test fills it first.
        bus_ = portix::Win32Bus::create(host_, records_,
                                        portix::with_standard_buses(std::move(options)));
        return bus_;
    }

    // Returns null when no device has the id, or when the matching device is not a Win32Device.
    std::shared_ptr<portix::Win32Device> device(const std::string& id) {
        for (auto& d : bus_->devices()) {
            if (d->id() == id) {
                return std::dynamic_pointer_cast<portix::Win32Device>(d);
            }
        }
        return nullptr;
    }

    std::shared_ptr<ffbtest::FakeDeviceManager> host_;
    std::shared_ptr<FakeWin32System> system_;
    std::vector<portix::ArbalestDeviceEntry> records_;
    std::shared_ptr<portix::Win32Bus> bus_;
};

} // namespace ffbtest::windows
