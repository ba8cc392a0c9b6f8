// The Windows HID bus with the runtime Bluetooth LE bus attached (options 14
// and 3): the runtime bus is its Bluetooth LE bus, and the HID interfaces of
// Bluetooth LE devices are left to it, all but those of the one product the
// HID bus keeps.
#include "BluetoothLEBusFixture.hpp"

#include "Windows/bluetooth/GattBus.hpp"
#include "Windows/hid/Win32Bus.hpp"
#include "Windows/manager/StandardBuses.hpp"
#include "core/Subscriber.hpp"
#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/winsim/FakeWin32System.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ffbtest::winrt {
namespace {

using ffbtest::windows::FakeHidCollection;
using ffbtest::windows::FakeWin32System;

// A Bluetooth LE HID interface that the HID bus leaves to the runtime bus. Its path has a GATT
// service parent and PID&B301.
const std::wstring kLowEnergyPath =
    L"\\\\?\\HID#{00001812-0000-1000-8000-00805F9B34FB}_Dev_VID&022E4B_PID&B301_REV&0001_"
    L"C0FFEE123456&Col01#9&1#{4d1e55b2-f16f-11cf-88cb-001111000030}";
// An LE interface of the product the HID bus keeps, told apart here by PID&B320 in its path.
const std::wstring kKeptPath =
    L"\\\\?\\HID#{00001812-0000-1000-8000-00805F9B34FB}_Dev_VID&022E4B_PID&B320_REV&0001_"
    L"C0FFEE654321&Col01#9&2#{4d1e55b2-f16f-11cf-88cb-001111000030}";
// A USB interface. The HID bus keeps it whatever the Bluetooth options are.
const std::wstring kUsbPath =
    L"\\\\?\\HID#VID_2E4B&PID_1A01#7&1#{4d1e55b2-f16f-11cf-88cb-001111000030}";

std::vector<std::string> sorted(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Narrows each wide character to a char and lowercases it, giving the ids that `devices()` and
// plug events are expected to carry. All three paths are plain ASCII.
std::string lower(const std::wstring& path) {
    std::string text(path.begin(), path.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Collects the id of each device the HID bus announces as plugged. The ids are guarded by a mutex
// because announcements can come from the bus's own threads.
class PlugIds : public portix::Subscriber<portix::IIHardwareBus::PlugUnplug> {
public:
    void onPlug(std::shared_ptr<portix::IHardwareDevice> device) override {
        std::lock_guard lock(ids_mutex_);
        ids_.push_back(device->id());
    }
    std::vector<std::string> ids() {
        std::lock_guard lock(ids_mutex_);
        return ids_;
    }

private:
    std::mutex ids_mutex_; // guards ids_
    std::vector<std::string> ids_;
};

class Win32BusRuntimeTest : public BluetoothLEBusTest {
protected:
    Win32BusRuntimeTest() {
        for (const auto& path : {kLowEnergyPath, kKeptPath}) {
            auto collection = FakeHidCollection::vxp(path, 0x2E4B, 0xB301);
            // The Bluetooth LE enumerator as parent marks both LE collections as reached over
            // Bluetooth LE. The USB collection gets no parent.
            collection.parent_enumerator = L"BTHLEDEVICE";
            collection.parent_instance_id = L"BTHLEDEVICE\\{00001812}_DEV_VID&022E4B\\9&1";
            system->add(collection);
        }
        system->add(FakeHidCollection::vxp(kUsbPath, 0x2E4B, 0x1A01));
        host->set_config_value(portix::ConfigItem::BluetoothLowEnergy, true);
        host->set_config_value(portix::ConfigItem::WindowsRuntimeBluetooth, true);
    }

    std::shared_ptr<portix::Win32Bus> make_hid_bus() {
        portix::Win32Bus::Options options;
        options.make_system = [this] { return system; };
        // Records the watch flag of each call, so a test can tell whether the runtime bus was made
        // at all and with which flag.
        options.make_runtime_bus = [this](std::shared_ptr<portix::Win32Bus>, bool watch_le) {
            made_with_watch_le.push_back(watch_le);
            return std::make_shared<portix::WinRTBluetoothBus>(manager, watch_le, runtime);
        };
        return portix::Win32Bus::create(host, {}, portix::with_standard_buses(options));
    }

    static std::vector<std::string>
    ids(const std::vector<std::shared_ptr<portix::IHardwareDevice>>& list) {
        std::vector<std::string> out;
        for (const auto& d : list) {
            out.push_back(d->id());
        }
        // Sorted, so comparisons do not depend on the order in which the bus enumerated.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::shared_ptr<FakeWin32System> system = std::make_shared<FakeWin32System>();
    std::shared_ptr<ffbtest::FakeDeviceManager> host =
        std::make_shared<ffbtest::FakeDeviceManager>();
    std::vector<bool> made_with_watch_le;
};

TEST_F(Win32BusRuntimeTest, LowEnergyHidInterfacesAreLeftToTheRuntimeBusButTheKeptProducts) {
    host->set_config_value(portix::ConfigItem::BluetoothLePairing, true);
    auto hid = make_hid_bus();
    // With the pairing option set, the runtime bus is made exactly once and watches LE devices.
    ASSERT_EQ(made_with_watch_le, std::vector<bool>{true});
    const auto ble = hid->ble_buses();
    ASSERT_EQ(ble.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<portix::WinRTBluetoothBus>(ble[0]), nullptr);
    // The left LE interface is missing from the list. The kept LE interface and the USB interface
    // stay.
    EXPECT_EQ(ids(hid->devices()), sorted({lower(kKeptPath), lower(kUsbPath)}));

    // Arrivals: the left interface announces nothing; messages are handled in order.
    PlugIds plugs;
    plugs.subscribe(hid, portix::immediate_executor());
    // The left interface is plugged first. Only the kept interface's id arrives, so the first
    // arrival was handled, and dropped, before the second.
    system->plug(kLowEnergyPath);
    system->plug(kKeptPath);
    EXPECT_EQ(plugs.ids(), std::vector<std::string>{lower(kKeptPath)});
}

TEST_F(Win32BusRuntimeTest, WithoutOption3TheGattBusServesAndTheHidBusKeepsEveryInterface) {
    auto hid = make_hid_bus();
    // Without the pairing option the factory is never called, and the Gatt bus stands in as the LE
    // bus.
    EXPECT_TRUE(made_with_watch_le.empty());
    const auto ble = hid->ble_buses();
    ASSERT_EQ(ble.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<portix::GattBus>(ble[0]), nullptr);
    // With no runtime bus to leave them to, all three interfaces stay on the HID bus.
    EXPECT_EQ(ids(hid->devices()),
              sorted({lower(kKeptPath), lower(kLowEnergyPath), lower(kUsbPath)}));
}

} // namespace
} // namespace ffbtest::winrt
