// The connection of the runtime LE device: its announcement, its loss and
// return, and what close and the end of the device give back to the
// runtime.

#include "BluetoothLEBusFixture.hpp"
#include "BluetoothLEDeviceFixture.hpp"

#include "core/executor_context.hpp"

#include <gtest/gtest.h>

namespace {

using ffbtest::Bytes;
using ffbtest::winrt::BluetoothLEBusTest;
using ffbtest::winrt::BluetoothLEDeviceTest;
using ffbtest::winrt::DeviceEventLog;
using ffbtest::winrt::failure_of;
using ffbtest::winrt::FakeBluetoothClassicDevice;
using ffbtest::winrt::make_fake;
using portix::ErrorCode;

using WinRTBluetoothDeviceConnectionTest = BluetoothLEDeviceTest;

const Bytes kRootRequest{0x10, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00};

TEST_F(WinRTBluetoothDeviceConnectionTest, EachChangeIsAnnouncedOnce) {
    add_peripheral();
    auto device = make_device();
    DeviceEventLog log;
    log.follow(device);
    device->set_connected(true);
    device->set_connected(true);
    device->set_connected(false);
    device->set_connected(false);
    device->set_connected(true);
    ASSERT_TRUE(log.wait_for(4));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"connect", "fast disconnect", "disconnect", "connect"}));
}

TEST_F(WinRTBluetoothDeviceConnectionTest,
       LostConnectionDropsTheCharacteristicAndReturnRediscoversIt) {
    DeviceEventLog log;
    auto device = connected_device(log);
    ASSERT_EQ(failure_of(device->write_async(kRootRequest, true, {})).first, ErrorCode::Success);
    ASSERT_TRUE(log.wait_for(3));
    EXPECT_TRUE(device->is_connected());

    peripheral->device->disconnect();
    ASSERT_TRUE(log.wait_for(5));
    const auto texts = log.texts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 3, texts.end()),
              (std::vector<std::string>{"fast disconnect", "disconnect"}));
    EXPECT_FALSE(device->is_connected());
    EXPECT_EQ(peripheral->vxp->handler_count(), 0u);
    EXPECT_EQ(failure_of(device->write_async(kRootRequest, true, {})).first,
              ErrorCode::NotConnected);

    peripheral->device->connect();
    ASSERT_TRUE(log.wait_for(6));
    EXPECT_EQ(log.texts().back(), "connect");
    // The characteristic went with the connection: the next open finds it again.
    ASSERT_TRUE(device->open());
    EXPECT_EQ(peripheral->device->service_queries(), 2);
    const std::size_t before = log.size();
    ASSERT_EQ(failure_of(device->write_async(kRootRequest, true, {})).first, ErrorCode::Success);
    ASSERT_TRUE(log.wait_for(before + 2));
    EXPECT_EQ(peripheral->channel().notified().size(), 2u);
}

TEST_F(WinRTBluetoothDeviceConnectionTest, ChangedServicesAnnounceADisconnectionAndANewConnection) {
    DeviceEventLog log;
    auto device = connected_device(log);
    peripheral->device->change_services();
    ASSERT_TRUE(log.wait_for(4));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"connect", "fast disconnect", "disconnect", "connect"}));
}

// A thread that must not block (a device's read thread, say) may still ask:
// the wait for the runtime device object moves to the write queue, and
// open's own wait is allowed.
TEST_F(WinRTBluetoothDeviceConnectionTest, ThreadThatMustNotBlockStillGetsItsAnswers) {
    add_peripheral();
    auto device = make_device();
    const bool saved = portix::must_not_block;
    portix::must_not_block = true;
    const bool connected = device->is_connected();
    const bool opened = device->open();
    const bool still_marked = portix::must_not_block;
    portix::must_not_block = saved;
    EXPECT_TRUE(connected);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(still_marked);
    EXPECT_EQ(le_devices->lookups(), 1);
    EXPECT_EQ(device->serial_number(), peripheral->options.serial_number);
}

TEST_F(WinRTBluetoothDeviceConnectionTest, IsConnectedFollowsTheRuntimeDevice) {
    add_peripheral();
    auto device = make_device();
    EXPECT_TRUE(device->is_connected());
    peripheral->device->disconnect();
    EXPECT_FALSE(device->is_connected());
}

TEST_F(WinRTBluetoothDeviceConnectionTest,
       CloseRemovesEveryRegistrationAndClosesTheRuntimeObjects) {
    DeviceEventLog log;
    auto device = connected_device(log);
    ASSERT_EQ(failure_of(device->write_async(kRootRequest, true, {})).first, ErrorCode::Success);
    ASSERT_TRUE(log.wait_for(3));
    ASSERT_EQ(peripheral->device->status_handlers(), 1u);
    ASSERT_EQ(peripheral->device->services_handlers(), 1u);

    device->close();
    EXPECT_EQ(peripheral->device->status_handlers(), 0u);
    EXPECT_EQ(peripheral->device->services_handlers(), 0u);
    EXPECT_EQ(peripheral->vxp->handler_count(), 0u);
    EXPECT_EQ(peripheral->device->closes(), 1);
    EXPECT_EQ(peripheral->vxp->closes(), 1);
    // Runtime events of the released objects no longer reach the device.
    const std::size_t before = log.size();
    peripheral->device->disconnect();
    EXPECT_EQ(log.size(), before);
    // It opens again on fresh runtime objects.
    ASSERT_TRUE(device->open());
    EXPECT_EQ(le_devices->lookups(), 2);
}

// The bus asks a classic device for its LE object too (to learn its name):
// close gives back both, so no runtime registration outlives the device.
TEST_F(WinRTBluetoothDeviceConnectionTest, ClassicDeviceGivesBackItsLEObjectToo) {
    add_peripheral();
    auto classic = make_fake<FakeBluetoothClassicDevice>(peripheral->options.address);
    classic_devices->add(classic);
    auto device = make_device(false);
    ASSERT_TRUE(device->is_connected()); // makes the classic object
    ASSERT_TRUE(device->ble_device());   // what the bus does for the name
    ASSERT_EQ(classic->status_handlers(), 1u);
    ASSERT_EQ(peripheral->device->status_handlers(), 1u);

    device->close();
    EXPECT_EQ(classic->status_handlers(), 0u);
    EXPECT_EQ(peripheral->device->status_handlers(), 0u);
    EXPECT_EQ(peripheral->device->services_handlers(), 0u);
}

TEST_F(WinRTBluetoothDeviceConnectionTest, ClassicDeviceFollowsItsConnection) {
    add_peripheral();
    auto classic = make_fake<FakeBluetoothClassicDevice>(peripheral->options.address);
    classic_devices->add(classic);
    auto device = make_device(false);
    DeviceEventLog log;
    log.follow(device);
    ASSERT_TRUE(device->is_connected());
    classic->disconnect(); // was never announced connected: nothing to say
    classic->connect();
    ASSERT_TRUE(log.wait_for(1));
    classic->disconnect();
    ASSERT_TRUE(log.wait_for(3));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"connect", "fast disconnect", "disconnect"}));
}

// A device released without close (its bus dropped it) ends with it: the
// runtime's handlers do not keep it alive, and every reference it took is
// given back (the ledger checks that after the test).
TEST_F(WinRTBluetoothDeviceConnectionTest,
       DeviceReleasedWithNotificationsOnIsFreedAndGivesEverythingBack) {
    DeviceEventLog log;
    auto device = connected_device(log);
    ASSERT_EQ(failure_of(device->write_async(kRootRequest, true, {})).first, ErrorCode::Success);
    ASSERT_TRUE(log.wait_for(3));
    std::weak_ptr<portix::WinRTBluetoothDevice> watch = device;
    device.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(peripheral->vxp->handler_count(), 0u);
    EXPECT_EQ(peripheral->device->status_handlers(), 0u);
}

const std::wstring kAddress = L"0a:1b:2c:3d:4e:5f"; // the peripheral's
const std::wstring kRecordId = L"BluetoothLE#BluetoothLE00:11:22:33:44:55-0a:1b:2c:3d:4e:5f";

// A device on its bus: losing the connection unplugs it unless it is
// paired, through its own connection handler (no watcher event involved).
class WinRTBluetoothDeviceOnBusTest : public BluetoothLEBusTest {
protected:
    void plug(bool paired) {
        add_peripheral();
        make_bus();
        EXPECT_TRUE(list_devices().empty());
        le_watcher()->add(record(kAddress, true, paired, kRecordId, L"LE Wheel").Get());
        ASSERT_EQ(log->texts(), std::vector<std::string>{"plug " + peripheral->address_text()});
    }
};

TEST_F(WinRTBluetoothDeviceOnBusTest, UnpairedDeviceThatDisconnectsIsUnplugged) {
    plug(false);
    auto device = log->device(0);
    DeviceEventLog events;
    events.follow(std::static_pointer_cast<portix::WinRTBluetoothDevice>(device));
    peripheral->device->disconnect();
    const std::string key = peripheral->address_text();
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"plug " + key, "unplug " + key}));
    EXPECT_EQ(events.texts(), (std::vector<std::string>{"fast disconnect", "disconnect"}));
    EXPECT_TRUE(list_devices().empty());
}

TEST_F(WinRTBluetoothDeviceOnBusTest, PairedDeviceThatDisconnectsStaysPlugged) {
    plug(true);
    peripheral->device->disconnect();
    EXPECT_EQ(log->texts(), std::vector<std::string>{"plug " + peripheral->address_text()});
    EXPECT_EQ(list_devices().size(), 1u);
}

} // namespace
