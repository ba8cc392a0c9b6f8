// The device manager over the real HID bus with its GATT bus, on the
// simulated system and GATT stack: the options under which GATT devices
// reach the manager, and a GATT device's way to the manager's subscribers
// and out again.

#include "tests/portix/manager/ManagerFixture.hpp"

#include "Windows/hid/Win32Bus.hpp"
#include "Windows/manager/ManagerDeviceHost.hpp"
#include "Windows/manager/StandardBuses.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/winsim/FakeWin32System.hpp"
#include "transports/PairingBus.hpp"

#include <algorithm>

namespace ffbtest::manager {
namespace {

using ffbtest::windows::FakeGattApi;
using ffbtest::windows::FakeHidCollection;
using ffbtest::windows::FakeWin32System;
using portix::ConfigItem;

// The HID wheel's path in the simulated system, and the hardware id the manager is expected to
// report for it.
const std::wstring kWheelPath = L"\\\\?\\HID#VID_2E4B&PID_1A20#Sim#{4d1e55b2}";
const std::string kWheelId = "\\\\?\\hid#vid_2e4b&pid_1a20#sim#{4d1e55b2}";
// The GATT device's path in the simulated GATT stack, and the id it is expected under.
const std::wstring kGattPath =
    L"\\\\?\\BTHLEDevice#{00010000-0000-1000-8000-011F20002E4B}_Dev_VID&022E4B_PID&B301_REV&0001_"
    L"C0FFEE123456#8&1#{00010000-0000-1000-8000-011F20002E4B}";
const std::string kGattId =
    "\\\\?\\bthledevice#{00010000-0000-1000-8000-011f20002e4b}_dev_vid&022e4b_pid&b301_rev&0001_"
    "c0ffee123456#8&1#{00010000-0000-1000-8000-011f20002e4b}";

class GattWiring : public ManagerTest {
protected:
    std::shared_ptr<FakeWin32System> system_ = std::make_shared<FakeWin32System>();
    // Every `make_system_bus` call builds a `Win32Bus` over this fixture's simulated system. The
    // lambda captures `system_` by value, so each bus shares ownership of that system.
    SystemBusScope hid_bus_{[this](const std::shared_ptr<portix::DeviceManager>& manager) {
        portix::Win32Bus::Options options;
        options.make_system = [system = system_] { return system; };
        return portix::Win32Bus::create(manager->device_host(), manager->config_items(),
                                        portix::with_standard_buses(std::move(options)));
    }};

    // Runs on the manager's worker queue, since the connected-bus set is read there.
    std::set<std::shared_ptr<portix::IHardwareBus>> connected() {
        return on_queue([this] { return manager_->connected_buses(); });
    }
};

TEST_F(GattWiring, GattDevicesReachTheManagerThroughThePairingBusWithOption2Or3) {
    // Option 1 or 2 attaches the GATT bus to the HID bus; the pairing bus on
    // top, the one bus the manager connects, takes its devices with option
    // 2 or 3.
    struct Case {
        std::vector<ConfigItem> options;
        bool arrives;
    };
    // Only `BluetoothLeGatt` on its own, or `BluetoothLowEnergy` together with
    // `BluetoothLePairing`, lets the GATT device arrive. Either of the latter two alone does not.
    const std::vector<Case> cases = {
        {{}, false},
        {{ConfigItem::BluetoothLowEnergy}, false},
        {{ConfigItem::BluetoothLePairing}, false},
        {{ConfigItem::BluetoothLeGatt}, true},
        {{ConfigItem::BluetoothLowEnergy, ConfigItem::BluetoothLePairing}, true},
    };
    auto peer = std::make_shared<SimulatedVxpDevice>();
    system_->add_gatt_device(kGattPath, FakeGattApi::vxp_device(peer));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case starts from a new manager with no options set. `drop_manager` at the end of
        // the loop releases it before the next case.
        make_manager();
        for (auto option : cases[i].options) {
            ASSERT_TRUE(manager_->config_set(option, true));
        }
        start();
        const auto buses = connected();
        // Whatever the options, exactly one bus is connected, and it is the pairing bus.
        ASSERT_EQ(buses.size(), 1u) << i;
        EXPECT_NE(std::dynamic_pointer_cast<portix::PairingBus>(*buses.begin()), nullptr) << i;
        EXPECT_EQ(device_ids(),
                  cases[i].arrives ? std::vector<std::string>{kGattId} : std::vector<std::string>{})
            << i;
        drop_manager();
    }
}

TEST_F(GattWiring, GattDeviceArrivesAnswersThroughItsCharacteristicAndLeaves) {
    auto wheel = FakeHidCollection::vxp(kWheelPath, 0x2E4B, 0x1A20);
    system_->add(wheel);
    auto peer = std::make_shared<SimulatedVxpDevice>();
    system_->add_gatt_device(kGattPath, FakeGattApi::vxp_device(peer));
    make_manager();
    // This option alone brings in both the HID wheel and the GATT device.
    ASSERT_TRUE(manager_->config_set(ConfigItem::BluetoothLeGatt, true));
    start();
    ASSERT_TRUE(log_.wait_for(2));
    // The two arrivals can come in either order, so they are sorted before comparing.
    auto ids = log_.events("+");
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"+" + kGattId, "+" + kWheelId}));
    std::shared_ptr<portix::IDevice> device;
    // Keeps the last announced device whose id is the GATT id.
    for (const auto& d : log_.devices()) {
        device = d->hardware_id() == kGattId ? d : device;
    }
    ASSERT_NE(device, nullptr);
    device->set_response_timeout(5000);
    // The feature request reaches the simulated peer only through GATT. Its answer must arrive,
    // and the stack must show data writes plus a configuration write whose first value is true.
    EXPECT_NE(get_in_time(device->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3)),
              nullptr);
    EXPECT_FALSE(system_->gatt().writes(kGattPath).empty());
    ASSERT_FALSE(system_->gatt().configuration_writes(kGattPath).empty());
    EXPECT_EQ(system_->gatt().configuration_writes(kGattPath).front(), true);

    system_->unplug_gatt_device(kGattPath);
    // The third event is the GATT device's removal. Its handles close eventually, and the wheel
    // stays as the only device.
    ASSERT_TRUE(log_.wait_for(3));
    EXPECT_EQ(log_.events("-"), std::vector<std::string>{"-" + kGattId});
    EXPECT_TRUE(eventually([&] { return system_->gatt().open_handles(kGattPath) == 0; }));
    EXPECT_EQ(device_ids(), std::vector<std::string>{kWheelId});
}

} // namespace
} // namespace ffbtest::manager
