// The classic Bluetooth bus of a Win32Bus over the simulated Windows system,
// and recorders of its radio events and of its devices' events.
#pragma once

#include "BusFixture.hpp"
#include "Windows/bluetooth/BluetoothMicrosoftBus.hpp"
#include "Windows/bluetooth/BluetoothMicrosoftDevice.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/common/Present.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::windows {

// Radios as the simulated system spells them; the bus lowers them.
inline const std::wstring kRadioPath =
    L"\\\\?\\USB#VID_2E4B&PID_1C01#5&R1#{0850302A-B344-4FDA-9BE9-90576B8D46F0}";
// Lowered form of kRadioPath. Radio events, has_radio and radio_path report the radio under this
// id, so tests compare against it rather than against the wide path.
inline const std::string kRadioId =
    "\\\\?\\usb#vid_2e4b&pid_1c01#5&r1#{0850302a-b344-4fda-9be9-90576b8d46f0}";
// Device node of the first radio. The bus finds a device path's radio by matching the path's
// ancestor nodes against nodes like this one.
inline const std::wstring kRadioNode = L"USB\\VID_2E4B&PID_1C01\\5&R1";
inline const std::wstring kSecondRadioPath =
    L"\\\\?\\USB#VID_2E4B&PID_1C01#5&R2#{0850302A-B344-4FDA-9BE9-90576B8D46F0}";
inline const std::string kSecondRadioId =
    "\\\\?\\usb#vid_2e4b&pid_1c01#5&r2#{0850302a-b344-4fda-9be9-90576b8d46f0}";
// address_text renders this as "0011:22:AABBCC", the id that devices found by this address report.
inline constexpr std::uint64_t kAddress = 0x001122AABBCC;
inline constexpr std::uint64_t kOtherAddress = 0x00AABB010203;
inline constexpr USHORT kHidInterruptPsm = 0x13;
inline constexpr USHORT kHidControlPsm = 0x11;

// Events as text, in the order they arrived, from any thread.
class EventLog {
public:
    // notify_all is called while holding the lock, after the push, so a wait_for woken here sees
    // the new size in its predicate.
    void add(std::string event) {
        std::lock_guard lock(log_mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(log_mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(log_mutex_);
        events_.clear();
    }
    // Returns true once at least count events are logged, or false after ten seconds. The
    // predicate is checked first, so a count already reached, including zero, returns at once, and
    // spurious wakeups are absorbed.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(log_mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return events_.size() >= count; });
    }

private:
    // Mutable so that the const events() can lock it.
    mutable std::mutex log_mutex_; // guards events_
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// Holds only a reference to the log, so the log must outlive it. Every callback appends one text
// line, with the radio id after the event word where the event carries one.
class ConnectEvents : public portix::Subscriber<portix::IIBluetoothDevice::BtConnect> {
public:
    explicit ConnectEvents(EventLog& log) : log_(log) {}
    void onBtConnect(std::string radio) override { log_.add("connect " + radio); }
    void onBtPairingUpdate(std::string radio) override { log_.add("pairing " + radio); }
    void onBtDisconnect() override { log_.add("disconnect"); }

private:
    EventLog& log_;
};

class FastConnectEvents : public portix::Subscriber<portix::IIBluetoothDevice::BtFastConnect> {
public:
    explicit FastConnectEvents(EventLog& log) : log_(log) {}
    void onBtFastConnect(std::string radio) override { log_.add("fast-connect " + radio); }
    void onBtFastDisconnect() override { log_.add("fast-disconnect"); }

private:
    EventLog& log_;
};

class UnpairEvents : public portix::Subscriber<portix::IIBluetoothDevice::BtUnpair> {
public:
    explicit UnpairEvents(EventLog& log) : log_(log) {}
    void onBtUnpair(std::string radio) override { log_.add("unpair " + radio); }

private:
    EventLog& log_;
};

// Every event of one device, delivered on the raising thread.
class DeviceLog {
public:
    // Subscribing to the connection events starts the device's bus.
    void watch(const std::shared_ptr<portix::BluetoothMicrosoftDevice>& device) {
        connect_.subscribe(device, portix::immediate_executor());
        fast_.subscribe(device, portix::immediate_executor());
        unpair_.subscribe(device, portix::immediate_executor());
    }
    std::vector<std::string> events() const { return log_.events(); }
    void clear() { log_.clear(); }

private:
    // Declared before the three subscribers so it is constructed before they take a reference to
    // it and destroyed after them; members are built in declaration order.
    EventLog log_;
    ConnectEvents connect_{log_};
    FastConnectEvents fast_{log_};
    UnpairEvents unpair_{log_};
};

// Logs each radio arrival and removal with the radio's id. Tests subscribe it only when they want
// those events, so arrivals before the subscription are not in its log.
class RadioLog : public portix::Subscriber<portix::IIBluetoothBus::RadioArrivalRemovalExternal> {
public:
    void onRadioArrival(std::string radio) override { log_.add("arrival " + radio); }
    void onRadioRemoval(std::string radio) override { log_.add("removal " + radio); }
    std::vector<std::string> events() const { return log_.events(); }

private:
    EventLog log_;
};

class BluetoothFixture : public BusFixture {
protected:
    // The classic option is set before any bus exists, because the bus reads its options when
    // made. Tests that need other options either override it before bluetooth() or replace host_.
    void SetUp() override {
        BusFixture::SetUp();
        host_->set_config_value(portix::ConfigItem::BluetoothClassic, true);
    }

    // The HID bus's classic Bluetooth bus, made with the HID bus on first use.
    std::shared_ptr<portix::BluetoothMicrosoftBus> bluetooth() {
        // Only the first call makes the HID bus; later calls reuse bus_ and so return the same
        // classic bus. The result is null when the HID bus attached no Bluetooth bus, and only the
        // first attached bus is looked at.
        if (!bus_) {
            make_bus();
        }
        auto buses = bus_->bluetooth_buses();
        return buses.empty() ? nullptr
                             : std::dynamic_pointer_cast<portix::BluetoothMicrosoftBus>(buses[0]);
    }

    // The bus, started with the radios present now; their arrival has been handled.
    std::shared_ptr<portix::BluetoothMicrosoftBus> started() {
        auto bluetooth = present(this->bluetooth(), "the classic Bluetooth bus");
        // May run on an already started bus when a test calls started() once per case, so a
        // repeated start must also report true.
        EXPECT_TRUE(bluetooth->ensure_started());
        host_->sync();
        return bluetooth;
    }

    // Only adds the radio to the simulated system. A bus that starts later finds it, while an
    // already started bus learns of it only through plug_radio.
    void add_radio(const std::wstring& path = kRadioPath, const std::wstring& node = kRadioNode) {
        system_->add_radio(path, node);
    }
};

} // namespace ffbtest::windows
