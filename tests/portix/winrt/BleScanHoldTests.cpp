// The device manager's disable_blescan over the runtime Bluetooth LE bus: the
// advertisement scan runs for the time asked and stops when it is up, and a
// later call cuts an earlier one short.
#include "BluetoothLEBusFixture.hpp"

#include "Windows/manager/DeviceManager.hpp"

#include <gtest/gtest.h>

namespace ffbtest::winrt {
namespace {

using portix::ConfigItem;

class BleScanHold : public BluetoothLEBusTest {
protected:
    // The bus over the simulated runtime, following a real device manager's options.
    void make_bus_of(const std::shared_ptr<portix::DeviceManager>& owner) {
        bus = std::make_shared<portix::WinRTBluetoothBus>(owner, true, runtime);
        log = std::make_unique<PlugLog>();
        log->follow(bus);
    }
};

TEST_F(BleScanHold, ScanRunsForTheTimeAskedUntilALaterCallEndsIt) {
    auto owner = std::make_shared<portix::DeviceManager>();
    make_bus_of(owner);
    EXPECT_TRUE(list_devices().empty());
    ASSERT_TRUE(scanner());
    EXPECT_FALSE(scanner()->scanning());

    owner->disable_blescan(3600);
    ASSERT_TRUE(eventually([&] { return scanner()->scanning(); }));
    // Its hour is not up: a listing and other options leave it running.
    EXPECT_TRUE(list_devices().empty());
    ASSERT_TRUE(owner->config_set(ConfigItem::BluetoothLowEnergy, true));
    EXPECT_TRUE(scanner()->scanning());
    EXPECT_TRUE(owner->config_value(ConfigItem::BleScan));

    // A call of no time cuts the hour short and ends at once.
    owner->disable_blescan(0);
    ASSERT_TRUE(eventually([&] { return !scanner()->scanning(); }));
    EXPECT_FALSE(owner->config_value(ConfigItem::BleScan));
}

} // namespace
} // namespace ffbtest::winrt
