/*
 * Builds the test fixture for the runtime Bluetooth LE bus. BluetoothLEBusTest installs fake LE
 * and classic device statics, an enumeration fake, one radio and an advertisement-watcher factory
 * into the simulated runtime. make_bus then builds a WinRTBluetoothBus over a ScanOptionManager.
 * PlugLog subscribes to that bus and records each plug and unplug under a mutex, so the test
 * thread can block in wait_for until events arrive. list_devices runs devices() on another thread
 * while the test thread completes each watcher's first enumeration, which the listing waits on.
 * The destructor drops the log, stops and drops the bus, then releases the fakes.
 */
#pragma once

#include "BluetoothLEDeviceFixture.hpp"
#include "ScanOptionManager.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/common/Present.hpp"
#include "tests/winrtsim/FakeAdvertisementWatcher.hpp"
#include "tests/winrtsim/FakeDeviceSelectors.hpp"
#include "tests/winrtsim/FakeDeviceWatcher.hpp"
#include "tests/winrtsim/FakeRadio.hpp"

#include "Windows/winrt/WinRTBluetoothBus.hpp"
#include "Windows/winrt/WinRTBluetoothUuids.hpp"
#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::winrt {

// Records a bus's plug and unplug events as "plug <id>" and "unplug <id>",
// with the devices they carried.
class PlugLog : public portix::Subscriber<portix::IIHardwareBus::PlugUnplug> {
public:
    void follow(const std::shared_ptr<portix::WinRTBluetoothBus>& bus) {
        // The bus is subscribed as its Producer base through the executor from
        // immediate_executor(). Events may arrive on any thread because add() takes the mutex and
        // notifies the waiters.
        subscribe(std::shared_ptr<portix::Producer<portix::IIHardwareBus::PlugUnplug>>(bus),
                  portix::immediate_executor());
    }
    void onPlug(std::shared_ptr<portix::IHardwareDevice> device) override {
        auto text = "plug " + device->id();
        add(std::move(text), std::move(device));
    }
    void onUnplug(std::shared_ptr<portix::IHardwareDevice> device) override {
        auto text = "unplug " + device->id();
        add(std::move(text), std::move(device));
    }
    // Counts every entry since construction or the last clear(), not just new ones, and waits at
    // most ten seconds. It returns false if the count is still short when that time runs out.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(log_mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return texts_.size() >= count; });
    }
    std::vector<std::string> texts() const {
        std::lock_guard lock(log_mutex_);
        return texts_;
    }
    // The device of event `at`; throws when there is none.
    std::shared_ptr<portix::IHardwareDevice> device(std::size_t at) const {
        std::lock_guard lock(log_mutex_);
        // present() throws on null, so an index past the end becomes null here and throws with the
        // event's number in the message.
        return present(at < devices_.size() ? devices_[at] : nullptr,
                       "the device of plug event " + std::to_string(at));
    }
    void clear() {
        std::lock_guard lock(log_mutex_);
        texts_.clear();
        devices_.clear();
    }

private:
    // Both lists grow together under one lock, so index at in devices_ always belongs to the event
    // at the same index in texts_.
    void add(std::string text, std::shared_ptr<portix::IHardwareDevice> device) {
        {
            std::lock_guard lock(log_mutex_);
            texts_.push_back(std::move(text));
            devices_.push_back(std::move(device));
        }
        // Notified after the lock is released, so a woken waiter can take the mutex at once.
        changed_.notify_all();
    }

    mutable std::mutex log_mutex_; // guards the two lists
    std::condition_variable changed_;
    std::vector<std::string> texts_;
    std::vector<std::shared_ptr<portix::IHardwareDevice>> devices_;
};

// A simulated runtime with a Bluetooth radio, device enumeration and the
// advertisement scan, a wheel that can come in range (the device fixture's
// peripheral), a device manager for option 5, and the bus over them.
class BluetoothLEBusTest : public BluetoothLEDeviceTest {
protected:
    using RadioState = platform::winrt::RadioState;

    // The runtime's statics are installed before any bus exists, because make_bus constructs the
    // bus over this runtime.
    BluetoothLEBusTest() {
        runtime->set_bluetooth_le_device_statics(make_fake<SelectingLEDeviceStatics>(le_devices));
        runtime->set_bluetooth_device_statics(make_fake<SelectingDeviceStatics>(classic_devices));
        runtime->set_device_information_statics(enumeration);
        runtime->set_radio_statics(radios);
        // Every advertisement watcher the runtime hands out is kept in scanners, in creation
        // order, so tests can drive it; scanner() answers the first one.
        runtime->set_advertisement_watchers([this] {
            auto made = make_fake<FakeAdvertisementWatcher>();
            scanners.push_back(made);
            return ComPtr<platform::winrt::IBluetoothLEAdvertisementWatcher>(made);
        });
    }
    // The log goes first so no event reaches a half-destroyed fixture. The bus stops watching
    // before it is released, and the fakes it used are reset only after that.
    ~BluetoothLEBusTest() override {
        log.reset();
        if (bus) {
            bus->stop_watching();
            bus.reset();
        }
        scanners.clear();
        enumeration.Reset();
        radios.Reset();
        radio.Reset();
    }

    // The bus, followed by the plug log.
    std::shared_ptr<portix::WinRTBluetoothBus> make_bus(bool watch_le = true) {
        // Each call replaces bus and log. watch_le is passed straight through as the bus's second
        // constructor argument.
        bus = std::make_shared<portix::WinRTBluetoothBus>(manager, watch_le, runtime);
        log = std::make_unique<PlugLog>();
        log->follow(bus);
        return bus;
    }

    // The watchers and the scanner the bus made; each throws when missing.
    ComPtr<FakeDeviceWatcher> watcher(std::size_t at) const {
        // Watchers are listed in the order the bus created them. le_watcher and classic_watcher
        // rely on the LE watcher being started before the classic one.
        const auto all = enumeration->watchers();
        return present(at < all.size() ? all[at] : nullptr, "device watcher " + std::to_string(at));
    }
    ComPtr<FakeDeviceWatcher> le_watcher() const { return watcher(0); }
    ComPtr<FakeDeviceWatcher> classic_watcher() const { return watcher(1); }
    ComPtr<FakeAdvertisementWatcher> scanner() const {
        return present(scanners.empty() ? nullptr : scanners.front(), "the advertisement watcher");
    }

    // devices() on another thread, answered once the watchers it starts
    // have finished their first enumeration.
    std::vector<std::shared_ptr<portix::IHardwareDevice>> list_devices() {
        // devices() blocks until the watchers finish their first enumeration, so it runs in the
        // background while this thread completes them.
        auto listing = call_in_background("the listing", [this] { return bus->devices(); });
        for (const auto& w : enumeration->watchers()) {
            // Only a watcher that has been started gets its enumeration completed; one that never
            // starts within eventually's wait is skipped.
            if (eventually([&] { return w->starts() > 0; })) {
                w->complete_enumeration();
            }
        }
        return listing.get();
    }

    // A record of the peripheral's address (or `address`) as a watcher
    // reports it.
    static ComPtr<FakeDeviceInformation> record(const std::wstring& address, bool connected,
                                                bool paired, std::wstring id = {},
                                                std::wstring name = L"LE Wheel") {
        // The default id joins the same fixed prefix that update() uses with the address, so a
        // record and a later update name the same device.
        if (id.empty()) {
            id = L"BluetoothLE#BluetoothLE00:11:22:33:44:55-" + address;
        }
        return make_fake<FakeDeviceInformation>(
            id, name, device_properties(address.c_str(), &connected, &paired));
    }
    static ComPtr<FakeDeviceInformationUpdate> update(const std::wstring& address, bool connected,
                                                      bool paired) {
        return make_fake<FakeDeviceInformationUpdate>(
            L"BluetoothLE#BluetoothLE00:11:22:33:44:55-" + address,
            device_properties(address.c_str(), &connected, &paired));
    }

    // This is the owner handed to every bus that make_bus builds.
    std::shared_ptr<ScanOptionManager> manager = std::make_shared<ScanOptionManager>();
    ComPtr<FakeRadio> radio = make_fake<FakeRadio>();
    // The runtime's radio statics report exactly one radio, the one in radio, so tests can change
    // its state through that field.
    ComPtr<FakeRadioStatics> radios =
        make_fake<FakeRadioStatics>(std::vector<ComPtr<FakeRadio>>{radio});
    ComPtr<FakeDeviceInformationStatics> enumeration = make_fake<FakeDeviceInformationStatics>();
    std::vector<ComPtr<FakeAdvertisementWatcher>> scanners;
    std::shared_ptr<portix::WinRTBluetoothBus> bus;
    std::unique_ptr<PlugLog> log;
};

} // namespace ffbtest::winrt
