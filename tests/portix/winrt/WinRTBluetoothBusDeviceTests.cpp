// The runtime Bluetooth LE bus: what the device watchers' events do to the
// plugged devices.
#include "BluetoothLEBusFixture.hpp"

#include <gtest/gtest.h>

namespace ffbtest::winrt {
namespace {

namespace rt = platform::winrt;

// The wheel's address in the text form used in runtime records. `kKey` is the same text, used as
// the bus's device key.
const std::wstring kAddress = L"0a:1b:2c:3d:4e:5f";
const std::string kKey = "0a:1b:2c:3d:4e:5f";

class BusDeviceTest : public BluetoothLEBusTest {
protected:
    BusDeviceTest() {
        add_peripheral();
        make_bus();
        EXPECT_TRUE(list_devices().empty());
    }

    // Plugs the wheel through an Added event of the LE watcher.
    void plug_wheel(bool connected = true, bool paired = true) {
        // Plugging through the watcher must log exactly one plug for the key, and the assertion
        // stops the test otherwise.
        le_watcher()->add(record(kAddress, connected, paired).Get());
        ASSERT_EQ(log->texts(), std::vector<std::string>{"plug " + kKey});
    }
};

// The device key: the address property, else the last 17 characters of the
// record's id; an id too short to hold an address drops the event.
TEST_F(BusDeviceTest, AddedRecordsAreKeyedByAddressPropertyOrIdTail) {
    struct Case {
        const char* what;
        std::wstring id;
        bool address_property;
        bool plugged;
    };
    // An address is 17 characters long, as in "0a:1b:2c:3d:4e:5f". The first case's id ends in
    // another address, but the address property wins. The second case has no property, so its last
    // 17 characters give the key. An id of 16 characters cannot hold an address, so that record is
    // dropped.
    const Case cases[] = {
        {"address property", L"some-other-id-00:00:00:00:00:00", true, true},
        {"id tail", L"BluetoothLE#BluetoothLE00:11:22:33:44:55-0a:1b:2c:3d:4e:5f", false, true},
        {"id of exactly 17 characters", L"0a:1b:2c:3d:4e:5f", false, true},
        {"id of 16 characters", L"a:1b:2c:3d:4e:5f", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool yes = true;
        le_watcher()->add(
            make_fake<FakeDeviceInformation>(
                c.id, L"LE Wheel",
                device_properties(c.address_property ? kAddress.c_str() : nullptr, &yes, &yes))
                .Get());
        if (c.plugged) {
            EXPECT_EQ(log->texts(), std::vector<std::string>{"plug " + kKey});
            // The plugged key is removed again, so the next case starts from an empty device map.
            le_watcher()->remove(update(kAddress, false, false).Get());
        }
        EXPECT_TRUE(list_devices().empty());
        log->clear();
    }
}

TEST_F(BusDeviceTest, APluggedDeviceIsOpenedAndCarriesItsRecordsName) {
    plug_wheel();
    const auto device = log->device(0);
    EXPECT_EQ(device->name(), "LE Wheel");
    // The product id and connection type come from the runtime device the bus opened, not from the
    // record.
    EXPECT_EQ(device->product_id(), 0x1A01);
    EXPECT_EQ(device->connection_type(), 3);
    EXPECT_EQ(list_devices(), std::vector<std::shared_ptr<portix::IHardwareDevice>>{device});
    // A second Added for the same key plugs nothing new.
    le_watcher()->add(record(kAddress, true, true).Get());
    EXPECT_EQ(log->texts().size(), 1u);
}

TEST_F(BusDeviceTest, ADeviceWithoutSerialNumberIsNotPluggedNorRemembered) {
    FakeVxpPeripheral::Options options;
    // An empty serial number makes the bus give up on the device before plugging it or keeping its
    // key.
    options.serial_number.clear();
    add_peripheral(options);
    le_watcher()->add(record(kAddress, true, true).Get());
    EXPECT_TRUE(log->texts().empty());
    EXPECT_TRUE(list_devices().empty());
}

TEST_F(BusDeviceTest, AnUpdateForAnUnknownKeyMakesTheDeviceWithTheRuntimeDevicesName) {
    le_watcher()->update(update(kAddress, false, true).Get());
    ASSERT_EQ(log->texts(), std::vector<std::string>{"plug " + kKey});
    // With no Added record there is no record name, so the name comes from the runtime device, not
    // "LE Wheel".
    EXPECT_EQ(log->device(0)->name(), "Simulated LE Wheel");
}

// Neither connected nor paired: unplugged; paired: stays.
TEST_F(BusDeviceTest, UpdatesUnplugADeviceThatIsNeitherConnectedNorPaired) {
    struct Case {
        bool paired;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {false, {"plug " + kKey, "unplug " + kKey}},
        {true, {"plug " + kKey}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paired);
        plug_wheel();
        // Out of reach: the runtime device reports itself disconnected.
        peripheral->device->disconnect();
        // The update reports the device as not connected. Only the paired flag decides whether it
        // stays.
        le_watcher()->update(update(kAddress, false, c.paired).Get());
        EXPECT_EQ(log->texts(), c.events);
        EXPECT_EQ(list_devices().size(), c.paired ? 1u : 0u);
        // The device is removed and reconnected so that the next case plugs it afresh.
        le_watcher()->remove(update(kAddress, false, false).Get());
        peripheral->device->connect();
        log->clear();
    }
}

TEST_F(BusDeviceTest, ARecordNeitherConnectedNorPairedIsPluggedAndAtOnceUnplugged) {
    peripheral->device->disconnect();
    // The record is plugged and then dropped within the same Added event, because it is neither
    // connected nor paired.
    le_watcher()->add(record(kAddress, false, false).Get());
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"plug " + kKey, "unplug " + kKey}));
    EXPECT_TRUE(list_devices().empty());
}

TEST_F(BusDeviceTest, RemovedUnplugsAKnownKeyAndIgnoresAnUnknownOne) {
    // Removing a key the bus never plugged logs nothing.
    le_watcher()->remove(update(L"00:00:00:00:00:01", false, false).Get());
    EXPECT_TRUE(log->texts().empty());
    plug_wheel();
    // A Removed event from the classic watcher unplugs a key that the LE watcher plugged, so both
    // watchers act on one device map.
    classic_watcher()->remove(update(kAddress, true, true).Get());
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"plug " + kKey, "unplug " + kKey}));
    EXPECT_TRUE(list_devices().empty());
}

TEST_F(BusDeviceTest, ARadioGoingOffUnplugsEveryDeviceAndPlugsNoneUntilItIsBack) {
    plug_wheel();
    radio->switch_to(RadioState::Off);
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"plug " + kKey, "unplug " + kKey}));
    EXPECT_TRUE(list_devices().empty());

    // While the radio is off, an Added record is ignored: the log stays at the plug and the
    // unplug.
    le_watcher()->add(record(kAddress, true, true).Get());
    EXPECT_EQ(log->texts().size(), 2u);

    radio->switch_to(RadioState::On);
    // Once the radio is back on, the same record plugs the device again, which is the third event.
    le_watcher()->add(record(kAddress, true, true).Get());
    EXPECT_EQ(log->texts().size(), 3u);
}

} // namespace
} // namespace ffbtest::winrt
