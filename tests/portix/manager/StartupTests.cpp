/*
 * Tests when the device manager builds its bus stack and what that stack looks like. Setting
 * options, activity or persistence does not build the stack; subscribing to arrivals or asking for
 * devices does. Requests made while a start is running wait for that start, a failed start is
 * tried again by the next request, and an option change rebuilds the stack. Most tests count bus
 * constructions through `system_bus_scope_.made()`, hold enumerations behind the fake bus's gate,
 * and use `on_queue` to run code on the manager's worker.
 */
#include "ManagerFixture.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "transports/CombinerBus.hpp"
#include "transports/PairingBus.hpp"

namespace ffbtest::manager {
namespace {

using portix::ConfigItem;

// Adds nothing to `ManagerTest`; it only groups these tests under one name.
class Startup : public ManagerTest {};

// Lists nothing and leaves the thread's last error as it finds it.
class QuietEmptyBus : public FakeHardwareBus {
public:
    // Gives an empty listing without setting any error, so a stale last error on the worker thread
    // is the only error present when this bus is added.
    std::vector<std::shared_ptr<portix::IHardwareDevice>> devices() override { return {}; }
};

// Three option-like calls are made before anyone subscribes to arrivals, and each must succeed
// without making a bus or a retry timer.
TEST_F(Startup, NoBusIsMadeUntilSomebodySubscribesToArrivalOrAsksForDevices) {
    make_manager();
    log_.subscribe_to<portix::IIDeviceManager::ActiveChanged>(*manager_);
    log_.subscribe_to<portix::IIDeviceManager::ConfigChanged>(*manager_);
    // Option 7 changed before the start only changes the table.
    ASSERT_TRUE(manager_->config_set(ConfigItem::UsbDevices, true));
    ASSERT_TRUE(manager_->set_active(true));
    ASSERT_TRUE(manager_->set_persist("cache"));
    EXPECT_EQ(system_bus_scope_.made(), 0);
    EXPECT_EQ(retry_timers_made(), 0u);

    // The wheel is set before the arrival subscription, so the first enumeration of the lazily
    // made bus already lists it.
    system_bus_->set_devices({hardware("wheel")});
    log_.subscribe_to<portix::IIDeviceManager::ArrivalRemoval>(*manager_);
    // Waits for three logged events. Only one of them starts with "+", and that one is the wheel.
    ASSERT_TRUE(log_.wait_for(3)) << ::testing::PrintToString(log_.events());
    EXPECT_EQ(log_.events("+"), std::vector<std::string>{"+wheel"});
    EXPECT_EQ(system_bus_scope_.made(), 1);
}

TEST_F(Startup, SecondSubscriptionAndDeviceListWaitForTheRunningConnection) {
    make_manager();
    // With the gate closed, the first enumeration blocks, which keeps the start running while the
    // later requests arrive.
    system_bus_->close_gate();
    system_bus_->set_devices({hardware("wheel")});
    ASSERT_TRUE(manager_->config_set(ConfigItem::UsbDevices, true));
    log_.subscribe_to<portix::IIDeviceManager::ArrivalRemoval>(*manager_);
    // Waits until the enumeration is really parked in the gate; otherwise the second subscription
    // could come after the connection is done.
    ASSERT_TRUE(eventually([&] { return system_bus_->waiting_enumerations() == 1; }));

    EventLog second;
    second.subscribe_to<portix::IIDeviceManager::ArrivalRemoval>(*manager_);
    auto listed = manager_->devices_async();
    // Two empty jobs on the worker let any posted work run. `listed` still not being ready
    // afterwards shows that it waits for the running start and does not start one of its own.
    on_queue([] {});
    on_queue([] {});
    EXPECT_FALSE(listed.is_ready());

    system_bus_->open_gates();
    const auto devices = get_in_time(listed);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->hardware_id(), "wheel");
    // One bus made and one enumeration done, even though three requests came in.
    EXPECT_EQ(system_bus_scope_.made(), 1);
    EXPECT_EQ(system_bus_->enumerations(), 1);
    // Once connected, every start request completes at once.
    manager_->devices();
    EXPECT_EQ(system_bus_scope_.made(), 1);
    second.unsubscribe_from<portix::IIDeviceManager::ArrivalRemoval>(*manager_);
}

// The first factory call throws and every later call returns the fake system bus. This makes only
// the first start fail.
TEST_F(Startup, AfterAFailedStartTheNextRequestBuildsTheStackAgainWithANewRetryTimer) {
    std::atomic<int> calls{0};
    SystemBusScope failing_first([&](const auto&) -> std::shared_ptr<portix::IHardwareBus> {
        if (calls.fetch_add(1) == 0) {
            throw portix::PortixExceptionWin32PnPFailure("no bus", 5);
        }
        return system_bus_;
    });
    make_manager();
    log_.subscribe_to<portix::IIDeviceManager::UnreportedError>(*manager_);
    log_.subscribe_to<portix::IIDeviceManager::ArrivalRemoval>(*manager_);
    // Subscribing to arrivals triggers the failing start. The failure is delivered to the
    // `UnreportedError` subscriber as the only event.
    ASSERT_TRUE(log_.wait_for(1));
    EXPECT_EQ(log_.events(), std::vector<std::string>{"error on_subscribe 42"});
    EXPECT_EQ(retry_timers_made(), 1u);

    system_bus_->set_devices({hardware("wheel")});
    ASSERT_TRUE(manager_->config_set(ConfigItem::UsbDevices, true));
    // The next request rebuilds the stack: the factory's second call succeeds, and a second retry
    // timer is made for the new stack.
    EXPECT_EQ(manager_->devices().size(), 1u);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(retry_timers_made(), 2u);
}

// Every factory call throws here.
TEST_F(Startup, AFailedStartFailsTheDeviceListWithItsError) {
    SystemBusScope failing([](const auto&) -> std::shared_ptr<portix::IHardwareBus> {
        throw portix::PortixExceptionWin32PnPFailure("no bus", 5);
    });
    make_manager();
    // The failure shows as an empty list, with the start's error code left as the thread's last
    // error.
    EXPECT_TRUE(manager_->devices().empty());
    EXPECT_EQ(portix::last_error_status().effective_code(), portix::ErrorCode::Win32PnPFailure);
    // A second request tries again and is not answered from the failed start, so the factory runs
    // twice.
    EXPECT_TRUE(manager_->devices().empty());
    EXPECT_EQ(failing.made(), 2);
}

// With combining and one Bluetooth bus, only the topmost pairing bus is connected to the manager.
TEST_F(Startup, TheStackIsThePairingBusOverTheCombinerOverTheSystemBus) {
    system_bus_->set_combining(true);
    system_bus_->set_bluetooth_buses({std::make_shared<FakeHardwareBus>()});
    start();
    const auto connected = on_queue([this] { return manager_->connected_buses(); });
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<portix::PairingBus>(*connected.begin()), nullptr);
    // The combiner below listens to the system bus.
    EXPECT_EQ(system_bus_->plug_subscribers(), 1u);
}

// A system bus that neither combines nor has Bluetooth buses is connected as it is, next to its
// BLE bus. Each of them is enumerated on connection.
TEST_F(Startup, ABusThatNeedsNoWrappingIsConnectedWithItsBluetoothLeBuses) {
    auto ble = std::make_shared<ScriptedBus>();
    system_bus_->set_ble_buses({ble});
    start();
    const auto connected = on_queue([this] { return manager_->connected_buses(); });
    EXPECT_EQ(connected, (std::set<std::shared_ptr<portix::IHardwareBus>>{system_bus_, ble}));
    EXPECT_EQ(ble->enumerations(), 1);
}

TEST_F(Startup, AnEmptyListingIsAFailureOnlyWithALastError) {
    // A stale last error of an earlier job on the worker is not the bus's.
    make_manager();
    // Leaves a stale `WriteError` on the worker thread before the bus is added there.
    on_queue([] { portix::set_last_error(portix::ErrorCode::WriteError, nullptr, 0); });
    auto plain = std::make_shared<QuietEmptyBus>();
    // An empty listing with only a stale error must not count as a failure.
    EXPECT_NO_THROW(on_queue([&] { return manager_->add_bus(plain); }));

    auto failing = std::make_shared<ScriptedBus>();
    // This bus fails its listing and sets the given code as the last error, so `add_bus` has to
    // throw with that code.
    failing->fail_listing(portix::ErrorCode::CannotOpenHandleToDevice);
    try {
        on_queue([&] { return manager_->add_bus(failing); });
        ADD_FAILURE() << "the listing failure was not passed on";
    } catch (const portix::PortixException& e) {
        EXPECT_EQ(e.status().effective_code(), portix::ErrorCode::CannotOpenHandleToDevice);
    }
}

TEST_F(Startup, AReconnectRemovesTheDevicesThatPassedThroughTheCombiner) {
    // The combiner passes a device whose handle carries every report kind
    // through unchanged: its bus is the system bus, not the connected one.
    system_bus_->set_combining(true);
    system_bus_->set_devices({hardware("wheel")});
    start();
    ASSERT_EQ(device_ids(), std::vector<std::string>{"wheel"});
    // The option change reconnects the stack. The wheel is removed once and announced again,
    // giving two "+" events and one "-".
    ASSERT_TRUE(manager_->config_set(ConfigItem::GattTransportDisabled, true));
    EXPECT_EQ(log_.events("+"), (std::vector<std::string>{"+wheel", "+wheel"}));
    EXPECT_EQ(log_.events("-"), std::vector<std::string>{"-wheel"});
    const auto announced = log_.devices();
    // Announcements in order: the first arrival, its removal, and the new arrival. The first
    // device object is closed, and the re-announced wheel is a new object.
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_TRUE(announced[0]->is_closed());
    EXPECT_NE(announced[0], announced[2]);
}

TEST_F(Startup, AChangeDuringAReconnectRepeatsItInsteadOfStartingASecondOne) {
    system_bus_->set_devices({hardware("wheel")});
    start();
    const int made = system_bus_scope_.made();
    // The closed gate keeps the reconnect started by the first change blocked in its enumeration.
    system_bus_->close_gate();
    auto first = manager_->config_set_async(ConfigItem::BluetoothClassic, true);
    ASSERT_TRUE(eventually([&] { return system_bus_->waiting_enumerations() == 1; }));
    auto second = manager_->config_set_async(ConfigItem::BluetoothLowEnergy, true);
    on_queue([] {});
    // The second change, made during that reconnect, does not make a bus at once.
    EXPECT_EQ(system_bus_scope_.made(), made + 1);

    system_bus_->open_gates();
    get_in_time(first);
    get_in_time(second);
    // Once the gates open, the second change repeats the reconnect a single time. That gives two
    // buses in all, one wheel, and one more arrival than removals.
    EXPECT_EQ(system_bus_scope_.made(), made + 2);
    EXPECT_EQ(device_ids(), std::vector<std::string>{"wheel"});
    EXPECT_EQ(log_.events("+").size(), log_.events("-").size() + 1);
}

} // namespace
} // namespace ffbtest::manager
