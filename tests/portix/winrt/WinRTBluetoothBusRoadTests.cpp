// A wheel found by the runtime Bluetooth LE bus from its advertisement,
// through connection, discovery, plugging and a VXP request to its loss.
#include "BluetoothLEBusFixture.hpp"

#include <gtest/gtest.h>

namespace ffbtest::winrt {
namespace {

namespace rt = platform::winrt;
namespace uuids = portix::bluetooth_uuids;

using BusRoadTest = BluetoothLEBusTest;

TEST_F(BusRoadTest, AnAdvertisedWheelIsPluggedAnswersAVxpRequestAndIsUnpluggedWhenLost) {
    FakeVxpPeripheral::Options options;
    options.form = FakeVxpPeripheral::Form::VendorFirst;
    auto& wheel = add_peripheral(options);
    manager->set_option(portix::ConfigItem::BleScan, true);
    make_bus();
    EXPECT_TRUE(list_devices().empty());
    ASSERT_TRUE(eventually([&] { return scanner()->scanning(); }));

    // Advertised with the first vendor service: made, opened (its services
    // discovered through the runtime device) and plugged.
    scanner()->advertise(wheel.device->address(),
                         rt::BluetoothLEAdvertisementType::ConnectableUndirected,
                         {L"LE Wheel", {GUID{0x1234, 0, 0, {}}, uuids::kVendorServiceFirst}, {}});
    ASSERT_EQ(log->texts(), std::vector<std::string>{"plug " + wheel.address_text()});
    auto device = std::dynamic_pointer_cast<portix::WinRTBluetoothDevice>(log->device(0));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->serial_number(), options.serial_number);
    EXPECT_EQ(device->product_id(), options.product_id);
    EXPECT_EQ(list_devices(), std::vector<std::shared_ptr<portix::IHardwareDevice>>{device});

    DeviceEventLog events;
    events.follow(device);
    wheel.device->connect();
    ASSERT_TRUE(events.wait_for(1));
    EXPECT_EQ(events.texts()[0], "connect");

    // Root "get feature 0x0001", software id 1: written to the VXP
    // characteristic, answered by a notification.
    const Bytes request{0x10, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00};
    get_in_time(device->write_async(request, true, {}));
    ASSERT_TRUE(events.wait_for(3));
    bool answered = false;
    const auto texts = events.texts();
    const auto bytes = events.bytes();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == "read 0 20 1") {
            answered = true;
            ASSERT_GE(bytes[i].size(), 5u);
            // The FeatureSet's index comes back in the reply.
            EXPECT_EQ(Bytes(bytes[i].begin(), bytes[i].begin() + 5),
                      (Bytes{0x11, 0xFF, 0x00, 0x01, 0x01}));
        }
    }
    EXPECT_TRUE(answered);

    // Lost while not paired: disconnected, then unplugged by its bus.
    wheel.device->disconnect();
    ASSERT_TRUE(log->wait_for(2));
    EXPECT_EQ(log->texts()[1], "unplug " + wheel.address_text());
    EXPECT_TRUE(list_devices().empty());
    device->close();
}

} // namespace
} // namespace ffbtest::winrt
