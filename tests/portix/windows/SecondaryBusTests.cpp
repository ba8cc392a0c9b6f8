// The Bluetooth buses the HID bus attaches to itself, made by the factories
// of its options: which ones the options ask for, in which order and with
// which flags, and what the HID bus does with them once it has them.
#include "BusFixture.hpp"

#include "Windows/hid/IClassicBluetoothBus.hpp"
#include "Windows/hid/IRuntimeBluetoothBus.hpp"
#include "core/PortixException.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace {

using ffbtest::windows::BusFixture;
using ffbtest::windows::FakeHidCollection;
using ffbtest::windows::kProduct;
using ffbtest::windows::kVendor;
using ffbtest::windows::kWheelPath;
using portix::ConfigItem;
using Strings = std::vector<std::string>;

// What the fakes were asked, in order: factory calls and window messages.
class CallLog {
public:
    // The fakes may be called on the bus's own thread while the test reads the log, so every
    // access takes the lock.
    void add(std::string call) {
        std::lock_guard lock(calls_mutex_);
        calls_.push_back(std::move(call));
    }
    // Returns a copy, so the test compares a snapshot that later calls cannot change.
    Strings calls() {
        std::lock_guard lock(calls_mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard lock(calls_mutex_);
        calls_.clear();
    }

private:
    std::mutex calls_mutex_; // guards calls_
    Strings calls_;
};

// Lists no devices and finds none by id; only its device-change messages show up in the log.
class FakeClassicBus : public portix::IClassicBluetoothBus {
public:
    explicit FakeClassicBus(CallLog& log) : log_(log) {}
    std::vector<std::shared_ptr<portix::IHardwareDevice>> devices() override { return {}; }
    std::shared_ptr<portix::IBluetoothDevice> device(std::string) override { return nullptr; }
    void on_device_change(unsigned event, const void*) override {
        log_.add("classic message " + std::to_string(event));
    }

private:
    CallLog& log_;
};

// Lists no devices and logs each device-change message with the "gatt" prefix.
class FakeGattBus : public portix::IHardwareSecondaryBus {
public:
    explicit FakeGattBus(CallLog& log) : log_(log) {}
    std::vector<std::shared_ptr<portix::IHardwareDevice>> devices() override { return {}; }
    void on_device_change(unsigned event, void*) override {
        log_.add("gatt message " + std::to_string(event));
    }

private:
    CallLog& log_;
};

// Its one logged act is stop_watching, which the cases expect last, once the HID bus is let go.
class FakeRuntimeBus : public portix::IRuntimeBluetoothBus {
public:
    explicit FakeRuntimeBus(CallLog& log) : log_(log) {}
    std::vector<std::shared_ptr<portix::IHardwareDevice>> devices() override { return {}; }
    void stop_watching() override { log_.add("runtime stop"); }

private:
    CallLog& log_;
};

// What the runtime bus factory does when it is asked.
enum class Runtime { Made, None, Throws };

class SecondaryBusTest : public BusFixture {
protected:
    // Each factory checks it was given the HID bus, logs its name with its flag as "1" or "0", and
    // keeps what it made so the test can tell buses apart by pointer.
    portix::Win32Bus::Options recording_options(Runtime runtime = Runtime::Made) {
        portix::Win32Bus::Options options;
        options.make_classic_bus = [this](std::shared_ptr<portix::Win32Bus> bus, bool enabled) {
            EXPECT_NE(bus, nullptr);
            log_.add(std::string("classic ") + (enabled ? "1" : "0"));
            classic_ = std::make_shared<FakeClassicBus>(log_);
            return classic_;
        };
        options.make_gatt_bus = [this](std::shared_ptr<portix::Win32Bus> bus) {
            EXPECT_NE(bus, nullptr);
            log_.add("gatt");
            gatt_ = std::make_shared<FakeGattBus>(log_);
            return gatt_;
        };
        options.make_runtime_bus = [this, runtime](std::shared_ptr<portix::Win32Bus> bus,
                                                   bool watch_le) {
            EXPECT_NE(bus, nullptr);
            log_.add(std::string("runtime ") + (watch_le ? "1" : "0"));
            // The throw comes after the call is logged, so "runtime" still appears in the calls
            // while no runtime bus exists.
            if (runtime == Runtime::Throws) {
                throw portix::PortixExceptionFailure("no runtime here", 0);
            }
            // Runtime::None hands back an empty pointer; the cases then expect the GATT bus to be
            // made instead.
            runtime_ = runtime == Runtime::Made ? std::make_shared<FakeRuntimeBus>(log_) : nullptr;
            return runtime_;
        };
        return options;
    }

    CallLog log_;
    std::shared_ptr<FakeClassicBus> classic_;
    std::shared_ptr<FakeGattBus> gatt_;
    std::shared_ptr<FakeRuntimeBus> runtime_;
};

TEST_F(SecondaryBusTest, OptionsChooseTheBusesMadeInOrderAndTheRuntimeBusIsStoppedAtTheEnd) {
    struct Case {
        std::vector<ConfigItem> on;
        Runtime runtime;
        Strings calls;   // the factories' calls, then what the bus's end does
        const char* ble; // the bus ble_buses() lists: "runtime", "gatt" or ""
    };
    using enum ConfigItem;
    // Read off the table: the runtime bus is asked for only with both WindowsRuntimeBluetooth and
    // BluetoothLePairing, and its flag is 1 only with BluetoothLowEnergy; the GATT bus comes with
    // BluetoothLowEnergy or BluetoothLeGatt when no runtime bus was made; the classic flag is 1
    // with BluetoothClassic or BluetoothLowEnergy; and the classic bus is asked for last.
    const Case cases[] = {
        {{}, Runtime::Made, {"classic 0"}, ""},
        {{BluetoothClassic}, Runtime::Made, {"classic 1"}, ""},
        {{BluetoothLowEnergy}, Runtime::Made, {"gatt", "classic 1"}, "gatt"},
        {{BluetoothLeGatt}, Runtime::Made, {"gatt", "classic 0"}, "gatt"},
        {{WindowsRuntimeBluetooth}, Runtime::Made, {"classic 0"}, ""},
        {{BluetoothLePairing}, Runtime::Made, {"classic 0"}, ""},
        {{WindowsRuntimeBluetooth, BluetoothLePairing},
         Runtime::Made,
         {"runtime 0", "classic 0", "runtime stop"},
         "runtime"},
        {{WindowsRuntimeBluetooth, BluetoothLePairing, BluetoothLowEnergy},
         Runtime::Made,
         {"runtime 1", "classic 1", "runtime stop"},
         "runtime"},
        {{WindowsRuntimeBluetooth, BluetoothLePairing, BluetoothLeGatt, BluetoothClassic},
         Runtime::Made,
         {"runtime 0", "classic 1", "runtime stop"},
         "runtime"},
        // Without a runtime bus the GATT bus takes its place.
        {{WindowsRuntimeBluetooth, BluetoothLePairing, BluetoothLowEnergy},
         Runtime::None,
         {"runtime 1", "gatt", "classic 1"},
         "gatt"},
        {{WindowsRuntimeBluetooth, BluetoothLePairing, BluetoothLeGatt},
         Runtime::Throws,
         {"runtime 0", "gatt", "classic 0"},
         "gatt"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        // A fresh host for each case, so options set by earlier cases don't carry over.
        host_ = std::make_shared<ffbtest::FakeDeviceManager>();
        for (ConfigItem option : c.on) {
            host_->set_config_value(option, true);
        }
        // The log and the kept buses are cleared so each case's calls and pointer checks start
        // empty.
        log_.clear();
        classic_.reset();
        gatt_.reset();
        runtime_.reset();
        make_bus(recording_options(c.runtime));

        // Every case lists exactly one classic bus, the one its factory made.
        const auto bluetooth = bus_->bluetooth_buses();
        ASSERT_EQ(bluetooth.size(), 1u);
        EXPECT_EQ(bluetooth[0], classic_);
        const auto ble = bus_->ble_buses();
        // Identifies the listed LE bus by identity; "another" would mean a bus the factories never
        // made.
        const std::string ble_kind = ble.empty()          ? ""
                                     : ble[0] == runtime_ ? "runtime"
                                     : ble[0] == gatt_    ? "gatt"
                                                          : "another";
        EXPECT_EQ(ble_kind, c.ble);
        EXPECT_LE(ble.size(), 1u);
        std::string source;
        const auto failure = bus_->last_unreported_error(&source);
        // A throwing runtime factory does not stop the start; the failure is kept as an unreported
        // Failure from attach_secondary_buses.
        if (c.runtime == Runtime::Throws) {
            EXPECT_EQ(failure.code, portix::ErrorCode::Failure);
            EXPECT_EQ(source, "Win32Bus::attach_secondary_buses");
        } else {
            EXPECT_EQ(failure.code, portix::ErrorCode::Success);
        }
        // Letting go of the HID bus is what logs "runtime stop", so the calls are compared only
        // afterwards.
        bus_.reset();
        EXPECT_EQ(log_.calls(), c.calls);
    }
}

TEST_F(SecondaryBusTest, WindowMessagesReachTheClassicAndGattBusesAfterTheHidBus) {
    host_->set_config_value(ConfigItem::BluetoothLowEnergy, true);
    // Absent at start, so plugging it later gives the HID bus an arrival to announce.
    auto wheel = FakeHidCollection::vxp(kWheelPath, kVendor, kProduct);
    wheel.present = false;
    system_->add(wheel);
    ffbtest::windows::PlugLog plugs;
    plugs.subscribe(make_bus(recording_options()), portix::immediate_executor());
    ASSERT_NE(system_->window(), nullptr);

    system_->plug(kWheelPath);
    // Waiting for the HID bus's own arrival first means the message has passed through it before
    // the log is read.
    ASSERT_TRUE(plugs.wait_for(1)) << "the HID bus announced no arrival";
    const std::string arrival = std::to_string(DBT_DEVICEARRIVAL);
    // The factory calls come first, then the arrival message, classic bus before GATT bus, each
    // with the DBT_DEVICEARRIVAL code.
    EXPECT_EQ(log_.calls(), (Strings{"gatt", "classic 1", "classic message " + arrival,
                                     "gatt message " + arrival}));
}

} // namespace
