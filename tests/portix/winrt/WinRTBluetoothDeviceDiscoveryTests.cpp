// open of the runtime LE device: finding the VXP characteristic among the
// device's GATT services and reading the Device Information service.

#include "BluetoothLEDeviceFixture.hpp"
#include "tests/common/Eventually.hpp"

#include "Windows/hid/ProductTable.hpp"
#include "core/LastError.hpp"

#include <gtest/gtest.h>

namespace {

using ffbtest::Bytes;
using ffbtest::get_in_time;
using ffbtest::winrt::BluetoothLEDeviceTest;
using ffbtest::winrt::DeviceEventLog;
using ffbtest::winrt::failure_of;
using ffbtest::winrt::FakeVxpPeripheral;
using portix::ErrorCode;
using Status = platform::winrt::GattCommunicationStatus;

using WinRTBluetoothDeviceDiscoveryTest = BluetoothLEDeviceTest;

// A Root "get feature 0x0001" request, short form.
const std::vector<portix::Byte> kRootRequest{0x10, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00};

// Each pass makes a fresh peripheral in one of the three service forms and opens a device on it.
// The write succeeds only if open located the characteristic, and the fake's write log then holds
// exactly the one request sent in that pass.
TEST_F(WinRTBluetoothDeviceDiscoveryTest, FindsTheVxpCharacteristicInEachServiceForm) {
    for (const auto form :
         {FakeVxpPeripheral::Form::MakerService, FakeVxpPeripheral::Form::VendorFirst,
          FakeVxpPeripheral::Form::VendorSecond}) {
        SCOPED_TRACE(static_cast<int>(form));
        auto& wheel = add_peripheral({.form = form});
        auto device = make_device();
        ASSERT_TRUE(device->open());
        // The device is marked connected by hand, since a write on a device that is not connected
        // fails with NotConnected before the characteristic is looked at.
        device->set_connected(true);
        EXPECT_EQ(failure_of(device->write_async(kRootRequest, false, {})).first,
                  ErrorCode::Success);
        EXPECT_EQ(wheel.vxp->writes().size(), 1u);
    }
}

// The serial number and product id both come from the Device Information service during open. The
// product id is taken only when the PnP ID names the maker's vendor id.
TEST_F(WinRTBluetoothDeviceDiscoveryTest, ReadsSerialNumberAndProductIdOfTheMaker) {
    add_peripheral({.serial_number = "SN-42", .product_id = 0x1A07});
    auto device = make_device();
    ASSERT_TRUE(device->open());
    EXPECT_EQ(device->serial_number(), "SN-42");
    EXPECT_EQ(device->product_id(), 0x1A07);
}

TEST_F(WinRTBluetoothDeviceDiscoveryTest, KeepsProductIdZeroForAnotherMakerOrAShortPnpId) {
    struct Case {
        const char* what;
        Bytes pnp;
    };
    // None of these gives a usable product id. "other vendor" is a full PnP ID with vendor 0xFFFE.
    // "three bytes" holds the leading byte and the maker's vendor id, low byte first, but stops
    // before any product id. "empty" holds nothing.
    const Case cases[] = {
        {"other vendor", FakeVxpPeripheral::pnp_id(0xFFFE, 0x1A07)},
        {"three bytes", Bytes{0x02, portix::product_table::kVendorId & 0xFF,
                              portix::product_table::kVendorId >> 8}},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& wheel = add_peripheral();
        // This replaces what the fake's PnP ID characteristic answers, so only the product id
        // source differs from a normal wheel.
        wheel.pnp->set_read(c.pnp);
        auto device = make_device();
        ASSERT_TRUE(device->open());
        // A bad PnP ID leaves the product id at 0 without failing open, and the serial number is
        // still read.
        EXPECT_EQ(device->product_id(), 0);
        EXPECT_EQ(device->serial_number(), wheel.options.serial_number);
    }
}

// Open succeeds without the VXP characteristic. Only writes fail, with WriteError and the detail
// "No VXP characteristic".
TEST_F(WinRTBluetoothDeviceDiscoveryTest, OpensWithoutVxpCharacteristicButRefusesWrites) {
    const FakeVxpPeripheral::Options cases[] = {{.vxp_service = false},
                                                {.vxp_characteristic = false}};
    for (const auto& options : cases) {
        SCOPED_TRACE(options.vxp_service ? "no characteristic" : "no service");
        add_peripheral(options);
        auto device = make_device();
        ASSERT_TRUE(device->open());
        device->set_connected(true);
        // The last error is cleared first, so the check below shows that the refused write set it,
        // not something left over from open.
        portix::set_last_error(ErrorCode::Success, nullptr, 0);
        const auto failure = failure_of(device->write_async(kRootRequest, true, {}));
        EXPECT_EQ(failure.first, ErrorCode::WriteError);
        EXPECT_EQ(failure.second, "No VXP characteristic");
        EXPECT_EQ(portix::last_error_status().code, ErrorCode::WriteError);
    }
}

// An unreadable service list fails open before any service is examined, so no service UUID is ever
// read.
TEST_F(WinRTBluetoothDeviceDiscoveryTest, FailsWhenTheServiceListIsNotReadable) {
    auto& wheel = add_peripheral();
    wheel.device->set_services_status(Status::Unreachable);
    auto device = make_device();
    EXPECT_FALSE(device->open());
    EXPECT_EQ(wheel.vxp_service->uuid_reads(), 0);
}

TEST_F(WinRTBluetoothDeviceDiscoveryTest, SkipsServicesThatRefuseAccessOrDoNotOpen) {
    struct Case {
        const char* what;
        platform::winrt::DeviceAccessStatus access;
        platform::winrt::GattOpenStatus opened;
        Status listed;
        bool found;
    };
    using Access = platform::winrt::DeviceAccessStatus;
    using Open = platform::winrt::GattOpenStatus;
    // Only two cases find the characteristic. Both need access Allowed, an open status of Success
    // or AlreadyOpened, and a readable characteristic list. Open itself succeeds in every case.
    const Case cases[] = {
        {"allowed", Access::Allowed, Open::Success, Status::Success, true},
        {"already open", Access::Allowed, Open::AlreadyOpened, Status::Success, true},
        {"denied", Access::DeniedBySystem, Open::Success, Status::Success, false},
        {"sharing violation", Access::Allowed, Open::SharingViolation, Status::Success, false},
        {"characteristics unreachable", Access::Allowed, Open::Success, Status::Unreachable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& wheel = add_peripheral();
        wheel.vxp_service->set_access(c.access);
        wheel.vxp_service->set_open_status(c.opened);
        wheel.vxp_service->set_characteristics_status(c.listed);
        auto device = make_device();
        ASSERT_TRUE(device->open());
        device->set_connected(true);
        // The write's success stands for whether discovery found the VXP characteristic in that
        // case.
        const bool written =
            failure_of(device->write_async(kRootRequest, false, {})).first == ErrorCode::Success;
        EXPECT_EQ(written, c.found);
        // The Device Information service is read whatever the VXP service did.
        EXPECT_EQ(device->serial_number(), wheel.options.serial_number);
    }
}

// Each service is opened once: the VXP service shared for reading and writing, and Device
// Information shared for reading only.
TEST_F(WinRTBluetoothDeviceDiscoveryTest,
       OpensTheVxpServiceForWritingAndDeviceInformationForReading) {
    auto& wheel = add_peripheral();
    auto device = make_device();
    ASSERT_TRUE(device->open());
    using Mode = platform::winrt::GattSharingMode;
    EXPECT_EQ(wheel.vxp_service->opens(), std::vector<Mode>{Mode::SharedReadAndWrite});
    EXPECT_EQ(wheel.information->opens(), std::vector<Mode>{Mode::SharedReadOnly});
}

// The second open reuses the characteristic found by the first. Both counts stay at one: a single
// service query and a single runtime lookup.
TEST_F(WinRTBluetoothDeviceDiscoveryTest, SecondOpenWithTheCharacteristicKnownAsksTheStackNothing) {
    auto& wheel = add_peripheral();
    auto device = make_device();
    ASSERT_TRUE(device->open());
    ASSERT_TRUE(device->open());
    EXPECT_EQ(wheel.device->service_queries(), 1);
    EXPECT_EQ(le_devices->lookups(), 1);
}

// No peripheral is added, so the runtime lookup finds nothing and open throws. is_connected then
// looks the device up a second time, because the failed lookup kept nothing.
TEST_F(WinRTBluetoothDeviceDiscoveryTest, DeviceUnknownToTheRuntimeFailsOpenAndIsNotConnected) {
    auto device = make_device(); // nothing in range answers to the address
    EXPECT_THROW(device->open(), portix::PortixException);
    EXPECT_FALSE(device->is_connected());
    // Nothing was kept: a later attempt asks the runtime again.
    EXPECT_EQ(le_devices->lookups(), 2);
}

// The classic device's open makes no LE lookup at all.
TEST_F(WinRTBluetoothDeviceDiscoveryTest, ClassicDeviceOpensWithoutAskingForServices) {
    auto device = make_device(false);
    EXPECT_TRUE(device->open());
    EXPECT_EQ(le_devices->lookups(), 0);
    EXPECT_EQ(device->connection_type(), 2);
}

// The counts of the service and characteristic lists come from the stack:
// a list that claims more entries than it holds is walked only while it
// gives entries.
TEST_F(WinRTBluetoothDeviceDiscoveryTest,
       ListsClaimingMoreEntriesThanTheyHoldAreWalkedOnlyWhileTheyGiveSome) {
    // A claimed count of 0x7FFFFFFF is set either on the service list or on both characteristic
    // lists. Open must stop when the fake runs out of real entries, yet still find the VXP
    // characteristic and the serial number.
    for (const bool services : {true, false}) {
        SCOPED_TRACE(services ? "service list" : "characteristic list");
        auto& wheel = add_peripheral();
        if (services) {
            wheel.device->set_claimed_service_count(0x7FFFFFFF);
        } else {
            wheel.vxp_service->set_claimed_count(0x7FFFFFFF);
            wheel.information->set_claimed_count(0x7FFFFFFF);
        }
        auto device = make_device();
        ASSERT_TRUE(device->open());
        device->set_connected(true);
        EXPECT_EQ(failure_of(device->write_async(kRootRequest, false, {})).first,
                  ErrorCode::Success);
        EXPECT_EQ(device->serial_number(), wheel.options.serial_number);
    }
}

// The service list may arrive after the device is gone: nothing of the
// device is touched then, and nothing more is asked of the stack.
TEST_F(WinRTBluetoothDeviceDiscoveryTest, ServiceListArrivingAfterTheDeviceIsGoneTouchesNothing) {
    auto& wheel = add_peripheral();
    // The service query is held, so the device can be released while its open is still pending.
    wheel.device->hold_service_queries(true);
    auto device = make_device();
    std::weak_ptr<portix::WinRTBluetoothDevice> watch = device;
    auto opened = device->open_async();
    device.reset();
    // The pending open does not keep the device alive.
    ASSERT_TRUE(watch.expired());

    auto held = wheel.device->take_held_queries();
    ASSERT_EQ(held.size(), 1u);
    // Completing the held query after the device is gone makes the open answer false, and neither
    // service has its UUID read.
    held[0]->complete(wheel.device->services_result());
    EXPECT_FALSE(get_in_time(opened));
    EXPECT_EQ(wheel.vxp_service->uuid_reads(), 0);
    EXPECT_EQ(wheel.information->uuid_reads(), 0);
}

TEST_F(WinRTBluetoothDeviceDiscoveryTest, ServiceQueryThatIsCancelledFailsOpen) {
    auto& wheel = add_peripheral();
    wheel.device->hold_service_queries(true);
    auto device = make_device();
    auto opened = device->open_async();
    auto held = wheel.device->take_held_queries();
    ASSERT_EQ(held.size(), 1u);
    // A cancelled query surfaces as Failure with the detail "wait_results failed".
    held[0]->cancel();
    const auto failure = failure_of(std::move(opened));
    EXPECT_EQ(failure.first, ErrorCode::Failure);
    EXPECT_EQ(failure.second, "wait_results failed");
}

// An empty name leaves the one the device already had, "LE Wheel" from the fake. A non-empty name
// replaces it, and name_async answers the same value.
TEST_F(WinRTBluetoothDeviceDiscoveryTest, SetNameKeepsTheNameForAnEmptyOne) {
    auto device = make_device();
    device->set_name("");
    EXPECT_EQ(device->name(), "LE Wheel");
    device->set_name("Other");
    EXPECT_EQ(device->name(), "Other");
    EXPECT_EQ(get_in_time(device->name_async()), "Other");
}

} // namespace
