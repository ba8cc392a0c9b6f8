// The runtime Bluetooth LE bus: which advertisements make a device appear.
#include "BluetoothLEBusFixture.hpp"

#include "Windows/winrt/WinRTAdvertisementData.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace ffbtest::winrt {
namespace {

namespace rt = platform::winrt;
namespace uuids = portix::bluetooth_uuids;
using Type = rt::BluetoothLEAdvertisementType;

// Each byte becomes two lowercase hex digits, highest first. For example, 0x0a1b2c3d4e5f gives
// "0a:1b:2c:3d:4e:5f".
TEST(BluetoothAddressText, SixBytesMostSignificantFirstInLowerCase) {
    EXPECT_EQ(portix::bluetooth_address_text(0x0a1b2c3d4e5f), "0a:1b:2c:3d:4e:5f");
    EXPECT_EQ(portix::bluetooth_address_text(0xFFEEDDCCBBAA), "ff:ee:dd:cc:bb:aa");
    EXPECT_EQ(portix::bluetooth_address_text(0x000000000001), "00:00:00:00:00:01");
    // Only the low six bytes are an address.
    EXPECT_EQ(portix::bluetooth_address_text(0x99000000000001), "00:00:00:00:00:01");
}

// A service-data section of the maker's 16-bit UUID: [uuid lo, uuid hi,
// then the payload].
ComPtr<FakeAdvertisementDataSection> maker_data(std::vector<std::uint8_t> payload,
                                                std::optional<UINT32> claimed = std::nullopt) {
    // The 16-bit UUID is stored low byte first. The section type 0x16 is the Bluetooth
    // service-data-with-16-bit-UUID type. Passing `claimed` lets the fake report a length other
    // than the real data length.
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(uuids::kMakerService16 & 0xFF),
                                   static_cast<std::uint8_t>(uuids::kMakerService16 >> 8)};
    data.insert(data.end(), payload.begin(), payload.end());
    return make_fake<FakeAdvertisementDataSection>(0x16, std::move(data), claimed);
}

class BusAdvertisementTest : public BluetoothLEBusTest {
protected:
    // The scan option is set before the bus is made, so the bus starts its scanner at once. The
    // constructor waits until the scanner runs, so every test advertises to a live scanner.
    BusAdvertisementTest() {
        FakeVxpPeripheral::Options options;
        options.form = FakeVxpPeripheral::Form::VendorFirst;
        add_peripheral(options);
        manager->set_option(portix::ConfigItem::BleScan, true);
        make_bus();
        EXPECT_TRUE(list_devices().empty());
        EXPECT_TRUE(eventually([&] { return scanner()->scanning(); }));
    }

    void advertise(Type type, AdvertisementContent content) {
        scanner()->advertise(peripheral->device->address(), type, std::move(content));
    }
    // True only when exactly one event was logged, that is, one plug and nothing after it.
    bool plugged() const { return log->texts().size() == 1; }
};

TEST_F(BusAdvertisementTest, WhichAdvertisementsPlugTheirDevice) {
    const GUID other{0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    // A UUID in the Bluetooth base range that belongs to no maker, used as a decoy next to the
    // vendor services.
    const GUID other_short = uuids::in_bluetooth_base(0x180F);
    struct Case {
        const char* what;
        Type type;
        std::vector<GUID> service_uuids;
        std::vector<ComPtr<FakeAdvertisementDataSection>> sections;
        bool plugged;
    };
    // In the section cases, "byte 4" is index 4 of the section data: after the two UUID bytes, the
    // third payload byte. For example, {0x01, 0x02, 0x00, 0x04} gives the section [lo, hi, 01, 02,
    // 00, 04], with 0 at index 4. A three-byte payload makes a five-byte section. That counts as
    // too short and neither plugs nor refuses, as the case that follows it shows. The case of
    // another service's data has UUID bytes 0x0F, 0x18, which is 0x180F. It is not the maker's
    // UUID, so the 9 at its index 4 is ignored.
    const Case cases[] = {
        {"first vendor service",
         Type::ConnectableUndirected,
         {uuids::kVendorServiceFirst},
         {},
         true},
        {"second vendor service among others",
         Type::ScannableUndirected,
         {other, other_short, uuids::kVendorServiceSecond},
         {},
         true},
        {"no service of the maker", Type::ConnectableUndirected, {other, other_short}, {}, false},
        {"maker's 16-bit service outside a scan response",
         Type::ConnectableUndirected,
         {uuids::kMakerService, uuids::kVendorServiceFirst},
         {},
         false},
        {"scan response with the maker's 16-bit service",
         Type::ScanResponse,
         {uuids::kMakerService},
         {},
         true},
        {"scan response with maker data, byte 4 zero",
         Type::ScanResponse,
         {},
         {maker_data({0x01, 0x02, 0x00, 0x04})},
         true},
        {"scan response with maker data, byte 4 set",
         Type::ScanResponse,
         {uuids::kVendorServiceFirst},
         {maker_data({0x01, 0x02, 0x01, 0x04})},
         false},
        {"scan response with short maker data",
         Type::ScanResponse,
         {},
         {maker_data({0x01, 0x02, 0x01})},
         false},
        {"short section skipped, vendor service plugs",
         Type::ScanResponse,
         {uuids::kVendorServiceFirst},
         {maker_data({0x01, 0x02, 0x01})},
         true},
        {"other 16-bit service data skipped",
         Type::ScanResponse,
         {uuids::kVendorServiceFirst},
         {make_fake<FakeAdvertisementDataSection>(
             0x16, std::vector<std::uint8_t>{0x0F, 0x18, 0, 0, 9, 0})},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        advertise(c.type, {L"LE Wheel", c.service_uuids, c.sections});
        EXPECT_EQ(plugged(), c.plugged);
        // Forget the device: a fresh scan and a fresh device map.
        manager->set_option(portix::ConfigItem::BleScan, false);
        ASSERT_TRUE(eventually([&] { return !scanner()->scanning(); }));
        scanner()->Start();
        if (plugged()) {
            // A plugged device was also registered under its key, so it is removed through the LE
            // watcher before the next case. Otherwise that case would find the key already known.
            le_watcher()->remove(update(L"0a:1b:2c:3d:4e:5f", false, false).Get());
        }
        log->clear();
    }
}

TEST_F(BusAdvertisementTest, ANamelessAdvertisementMakesTheDeviceAndALaterNamedOnePlugsIt) {
    // The vendor service makes the device, but without a name nothing is plugged.
    advertise(Type::ConnectableUndirected, {L"", {uuids::kVendorServiceFirst}, {}});
    EXPECT_FALSE(plugged());
    // A name arrives in an advertisement with no maker service in it. It names the known device
    // but still plugs nothing.
    advertise(Type::NonConnectableUndirected, {L"LE Wheel", {}, {}});
    EXPECT_FALSE(plugged());
    // The device now has a name from before, so a second nameless vendor advertisement plugs it
    // under that name.
    advertise(Type::ConnectableUndirected, {L"", {uuids::kVendorServiceFirst}, {}});
    ASSERT_TRUE(plugged());
    EXPECT_EQ(log->device(0)->name(), "LE Wheel");
}

// Switching the scan off forgets the devices heard so far: a name heard
// before no longer counts afterwards.
TEST_F(BusAdvertisementTest, StoppingTheScanForgetsTheAdvertisedDevices) {
    advertise(Type::NonConnectableUndirected, {L"LE Wheel", {}, {}});
    manager->set_option(portix::ConfigItem::BleScan, false);
    ASSERT_TRUE(eventually([&] { return !scanner()->scanning(); }));
    manager->set_option(portix::ConfigItem::BleScan, true);
    ASSERT_TRUE(eventually([&] { return scanner()->scanning(); }));
    advertise(Type::ConnectableUndirected, {L"", {uuids::kVendorServiceFirst}, {}});
    EXPECT_FALSE(plugged());
}

TEST_F(BusAdvertisementTest, AKeyPluggedByAWatcherIsLeftAlone) {
    // The LE watcher's record plugs the key before any advertisement is heard.
    le_watcher()->add(record(L"0a:1b:2c:3d:4e:5f", true, true).Get());
    ASSERT_TRUE(plugged());
    advertise(Type::ConnectableUndirected, {L"Other Name", {uuids::kVendorServiceFirst}, {}});
    // The advertisement finds the key already plugged. It plugs nothing new and does not rename
    // the device.
    EXPECT_EQ(log->texts().size(), 1u);
    EXPECT_EQ(log->device(0)->name(), "LE Wheel");
}

// A section the stack reports longer than any advertisement section can be
// is not copied: it counts as absent, so its (zero-padded) content neither
// refuses the scan response nor sizes a copy.
TEST_F(BusAdvertisementTest, AnOversizedSectionIsSkippedNotCopied) {
    advertise(
        Type::ScanResponse,
        {L"LE Wheel", {uuids::kVendorServiceFirst}, {maker_data({0x01, 0x02, 0x01, 0x04}, 4096)}});
    EXPECT_TRUE(plugged());
}

TEST_F(BusAdvertisementTest, NothingIsPluggedWhileTheRadioIsOff) {
    // While the radio is off, advertisements that would otherwise plug are dropped.
    radio->switch_to(RadioState::Off);
    advertise(Type::ConnectableUndirected, {L"LE Wheel", {uuids::kVendorServiceFirst}, {}});
    EXPECT_FALSE(plugged());
}

} // namespace
} // namespace ffbtest::winrt
