// The GATT bus of the HID bus over the simulated system and GATT stack:
// which options attach it, how it lists and announces LE devices of the VXP
// service, and the whole road of one device from arrival to removal.
#include "GattFixture.hpp"

#include "Windows/manager/StandardBuses.hpp"
#include "Windows/winrt/WinRTBluetoothBus.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ffbtest::windows {
namespace {

class GattBusTest : public GattFixture {};

TEST_F(GattBusTest, AttachedByOption1Or2Only) {
    using portix::ConfigItem;
    struct Case {
        std::vector<ConfigItem> options;
        bool attached;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{ConfigItem::BluetoothClassic}, false},
        {{ConfigItem::BluetoothLowEnergy}, true},
        {{ConfigItem::BluetoothLeGatt}, true},
        {{ConfigItem::BluetoothLowEnergy, ConfigItem::BluetoothLeGatt}, true},
        {{ConfigItem::BluetoothLePairing}, false},
    };
    for (const auto& c : cases) {
        auto host = std::make_shared<ffbtest::FakeDeviceManager>();
        std::string on;
        for (ConfigItem option : c.options) {
            host->set_config_value(option, true);
            on += " " + std::to_string(static_cast<int>(option));
        }
        portix::Win32Bus::Options options;
        options.make_system = [system = system_] { return system; };
        auto bus = portix::Win32Bus::create(host, {}, portix::with_standard_buses(options));
        const auto buses = bus->ble_buses();
        ASSERT_EQ(buses.size(), c.attached ? 1u : 0u) << "options on:" << on;
        if (c.attached) {
            EXPECT_NE(std::dynamic_pointer_cast<portix::GattBus>(buses[0]), nullptr);
        }
        // The classic bus is there whatever the options.
        EXPECT_EQ(bus->bluetooth_buses().size(), 1u);
    }
}

TEST_F(GattBusTest, RuntimeBusIsAskedForWithOptions14And3AndWithoutItTheGattBusServes) {
    // Option 14 alone asks for nothing; with option 3 the runtime bus is
    // made with option 1 as its flag. Under Wine the real runtime is missing.
    std::vector<bool> asked;
    portix::Win32Bus::Options options;
    options.make_runtime_bus = [&](std::shared_ptr<portix::Win32Bus> primary, bool watch_le) {
        EXPECT_NE(primary, nullptr);
        asked.push_back(watch_le);
        return std::shared_ptr<portix::WinRTBluetoothBus>();
    };
    host_->set_config_value(portix::ConfigItem::WindowsRuntimeBluetooth, true);
    make_bus(options);
    EXPECT_TRUE(asked.empty());

    host_->set_config_value(portix::ConfigItem::BluetoothLePairing, true);
    make_bus(options);
    EXPECT_EQ(asked, std::vector<bool>{true});
    ASSERT_EQ(bus_->ble_buses().size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<portix::GattBus>(bus_->ble_buses()[0]), nullptr);

    auto bus = make_bus();
    std::string source;
    const auto failure = bus->last_unreported_error(&source);
    EXPECT_EQ(failure.code, portix::ErrorCode::Failure);
    // Wine has the runtime's entry points but not its Bluetooth classes.
    ASSERT_NE(failure.detail, nullptr);
    EXPECT_TRUE(std::string(failure.detail) == "Windows Runtime not found" ||
                std::string(failure.detail) == "hresult_error")
        << failure.detail << " " << std::hex << failure.sys;
    EXPECT_EQ(source, "Win32Bus::attach_secondary_buses");
    // Nothing else changes: the GATT bus and the classic bus are there and list.
    ASSERT_EQ(bus->ble_buses().size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<portix::GattBus>(bus->ble_buses()[0]), nullptr);
    EXPECT_EQ(bus->bluetooth_buses().size(), 1u);
    system_->add_gatt_device(kGattPath, vxp_script(peer_));
    EXPECT_EQ(present(gatt_bus(), "the GATT bus")->devices().size(), 1u);
}

TEST_F(GattBusTest, ListsOnlyDevicesWhoseVxpCharacteristicIsFound) {
    auto bus = gatt_bus();
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(bus, nullptr);
    portix::set_last_error(portix::ErrorCode::Failure, "before", 1);
    EXPECT_TRUE(bus->devices().empty());
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::Success);

    system_->add_gatt_device(kGattPath, vxp_script(peer_));
    // The same service without a configuration descriptor, and one whose
    // characteristics carry only short UUIDs.
    auto unconfigurable = vxp_script(peer_);
    unconfigurable.services[1].characteristics[0].configurable = false;
    system_->add_gatt_device(kOtherGattPath, unconfigurable);
    const auto devices = bus->devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->id(), kGattId);
    EXPECT_EQ(devices[0]->connection_type(), 4);
    EXPECT_EQ(devices[0]->product_id(), kGattProduct);
    EXPECT_EQ(devices[0]->report_lengths(), (std::map<int, int>{{1, 19}}));
    // Listing opened and closed each of them.
    EXPECT_EQ(gatt().open_handles(kGattPath), 0);
    EXPECT_EQ(gatt().open_handles(kOtherGattPath), 0);
    EXPECT_EQ(system_->handle_notifications().size(), 0u);
}

TEST_F(GattBusTest, InterfaceMessagesOfItsClassAreAnnouncedOthersAreNot) {
    auto bus = gatt_bus();
    ASSERT_NE(bus, nullptr);
    system_->add_gatt_device(kGattPath, vxp_script(peer_));
    PlugLog log;
    log.subscribe(bus, portix::immediate_executor());

    // Another class, a HID interface and a handle record: nothing.
    system_->send_interface_event(DBT_DEVICEARRIVAL, kGattPath, platform::kBluetoothRadioInterface);
    system_->send_interface_event(DBT_DEVICEARRIVAL, kWheelPath);
    system_->send_handle_event(DBT_DEVICEREMOVECOMPLETE, nullptr, nullptr);
    system_->send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);

    system_->plug_gatt_device(kGattPath);
    const GUID service = portix::GattDevice::kServiceUuid;
    system_->send_interface_event(DBT_DEVICEQUERYREMOVE, kGattPath, service);
    system_->send_interface_event(DBT_DEVICEQUERYREMOVEFAILED, kGattPath, service);
    system_->send_interface_event(DBT_DEVICEREMOVEPENDING, kGattPath, service);
    system_->unplug_gatt_device(kGattPath);
    ASSERT_TRUE(log.wait_for(5));
    EXPECT_EQ(log.kinds(), "pupuu");
    for (const auto& event : log.events()) {
        EXPECT_EQ(event.id, kGattId);
        EXPECT_NE(std::dynamic_pointer_cast<portix::GattDevice>(event.device), nullptr);
    }
    // Announced devices are new and not opened.
    EXPECT_NE(log.events()[0].device, log.events()[2].device);
    EXPECT_EQ(gatt().open_handles(kGattPath), 0);
}

TEST_F(GattBusTest, PathNoLongerListedIsAnnouncedUnpluggedByStillPresent) {
    auto bus = gatt_bus();
    ASSERT_NE(bus, nullptr);
    system_->add_gatt_device(kGattPath, vxp_script(peer_));
    PlugLog log;
    log.subscribe(bus, portix::immediate_executor());
    EXPECT_TRUE(bus->still_present(kGattId));
    auto device = listed();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->is_present());
    EXPECT_TRUE(log.events().empty());

    system_->unplug_gatt_device(kGattPath);
    ASSERT_TRUE(log.wait_for(1));
    EXPECT_FALSE(device->is_present());
    ASSERT_TRUE(log.wait_for(2));
    EXPECT_EQ(log.kinds(), "uu");
    EXPECT_EQ(log.events()[1].id, kGattId);
}

TEST_F(GattBusTest, DeviceRoadFromArrivalThroughARequestToRemoval) {
    auto bus = gatt_bus();
    ASSERT_NE(bus, nullptr);
    PlugLog log;
    log.subscribe(bus, portix::immediate_executor());
    system_->add_gatt_device(kGattPath, vxp_script(peer_));
    system_->plug_gatt_device(kGattPath);
    ASSERT_TRUE(log.wait_for(1));
    auto device = std::dynamic_pointer_cast<portix::GattDevice>(log.events()[0].device);
    ASSERT_NE(device, nullptr);

    traffic_.watch_reads(device);
    traffic_.watch_writes(device);
    ASSERT_TRUE(device->open()) << static_cast<int>(portix::last_error_status().code);
    EXPECT_EQ(gatt().live_registrations(kGattPath), 1);
    // Root, GetFeature(0x0001), software id 0x0A.
    const Bytes request = {0x10, 0xFF, 0x00, 0x0A, 0x00, 0x01, 0x00};
    get_in_time(device->write_async(request, true, portix::DeviceInterface::Primary));
    ASSERT_TRUE(traffic_.wait_for_reads(1));
    const auto read = traffic_.reads()[0];
    ASSERT_EQ(read.report.size(), 20u);
    EXPECT_EQ(Bytes(read.report.begin(), read.report.begin() + 5),
              (Bytes{0x11, 0xFF, 0x00, 0x0A, 0x01}));
    EXPECT_EQ(read.length, 20u);
    // Notifications were switched on before the first write, which went
    // without response and without the header and trailing zeros.
    EXPECT_EQ(gatt().configuration_writes(kGattPath), std::vector<bool>{true});
    const auto written = gatt().writes(kGattPath);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].data, (Bytes{0x00, 0x0A, 0x00, 0x01}));
    EXPECT_EQ(written[0].flags, platform::BLUETOOTH_GATT_FLAG_WRITE_WITHOUT_RESPONSE);

    system_->unplug_gatt_device(kGattPath);
    ASSERT_TRUE(log.wait_for(2));
    EXPECT_EQ(log.kinds(), "pu");
    EXPECT_EQ(log.events()[1].id, kGattId);
    // The HID bus closed the handle for the removal: a write now fails.
    EXPECT_THROW(get_in_time(device->write_async(request, false, portix::DeviceInterface::Primary)),
                 portix::PortixException);
    ASSERT_FALSE(traffic_.writes().empty());
    EXPECT_EQ(traffic_.writes().back().code, portix::ErrorCode::FileHandleClosed);
    device->close();
    EXPECT_EQ(gatt().open_handles(kGattPath), 0);
    EXPECT_EQ(gatt().live_registrations(kGattPath), 0);
    EXPECT_FALSE(device->open());
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::FailedToOpenDevice);
}

TEST_F(GattBusTest, ListingReadsNoMoreEntriesThanItsBuffersHold) {
    // 31 services, 31 characteristics in the VXP service and 32 descriptors
    // on its VXP characteristic: one or two more than discovery asks for.
    auto script = vxp_script(peer_);
    script.services[1].characteristics[0].extra_descriptors = 30;
    FakeGattApi::Characteristic name;
    name.short_uuid = true;
    name.short_value = 0x2A00;
    script.services[1].characteristics.resize(31, name);
    script.services.resize(31, script.services[0]);
    system_->add_gatt_device(kGattPath, script);
    // The stack counts them all while it fills only the room it was given.
    gatt().claim_all_entries(kGattPath, true);
    auto device = listed();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(gatt().unknown_queries(), 0);
    EXPECT_EQ(device->product_id(), kGattProduct);
}

TEST_F(GattBusTest, DetailSizesThatCannotHoldAPathAreNotBelieved) {
    auto bus = gatt_bus();
    ASSERT_NE(bus, nullptr);
    system_->add_gatt_device(kGattPath, vxp_script(peer_));
    system_->add_gatt_device(kOtherGattPath, vxp_script(peer_));
    // Too small for the record's own fields, and beyond any path.
    system_->lie_about_radio_detail_size(kGattPath, 2);
    system_->lie_about_radio_detail_size(kOtherGattPath, 0x40000000);
    EXPECT_TRUE(bus->devices().empty());
    EXPECT_EQ(system_->undersized_detail_buffers(), 0);
    system_->lie_about_radio_detail_size(kGattPath, 0);
    ASSERT_EQ(bus->devices().size(), 1u);
}

} // namespace
} // namespace ffbtest::windows
