// The runtime Bluetooth LE bus going away while the runtime still holds its
// delegates or has operations of it under way.
#include "BluetoothLEBusFixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ffbtest::winrt {
namespace {

using BusLifetimeTest = BluetoothLEBusTest;

// The runtime may deliver an event through a delegate it took before the
// registration was removed; once the bus is gone that reaches nothing.
TEST_F(BusLifetimeTest, AnEventDeliveredAfterTheBusIsGoneReachesNothing) {
    add_peripheral();
    make_bus();
    const auto watcher = le_watcher();
    const auto held = watcher->added_handler();
    ASSERT_TRUE(held);
    log.reset();
    bus->stop_watching();
    bus.reset();

    const auto info = record(L"0a:1b:2c:3d:4e:5f", true, true);
    EXPECT_EQ(held->Invoke(watcher.Get(), info.Get()), S_OK);
    EXPECT_EQ(info->reads(), 0);
}

// A radio look-up that completes after the bus is gone neither asks for the
// radios nor registers on one.
TEST_F(BusLifetimeTest, ARadioLookUpCompletingAfterTheBusIsGoneTouchesNothing) {
    radios->hold_access(true);
    make_bus();
    manager->set_option(portix::ConfigItem::BleScan, true);
    ASSERT_TRUE(eventually([&] { return radios->pending_access() == 1; }));
    log.reset();
    bus->stop_watching();
    bus.reset();

    EXPECT_TRUE(radios->complete_access());
    EXPECT_EQ(radios->radio_requests(), 0);
    EXPECT_EQ(radio->state_handlers(), 0u);
}

// A radio look-up still running on the bus's queue when the bus stops
// watching: its registration on the radio must not outlive stop_watching.
// The registration is held until the bus has let its scanner go (or, when
// the bus rightly waits for its queue first, for two seconds).
TEST_F(BusLifetimeTest, StopWatchingWaitsForALookUpUnderWayBeforeLettingTheRadioGo) {
    radios->hold_access(true);
    make_bus();
    manager->set_option(portix::ConfigItem::BleScan, true);
    ASSERT_TRUE(eventually([&] { return radios->pending_access() == 1; }));
    std::atomic<bool> registering{false};
    const auto scanner_watcher = scanner();
    radio->set_registration_hook([&] {
        registering = true;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (scanner_watcher->registrations() != 0 &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(radios->complete_access());
    ASSERT_TRUE(eventually([&] { return registering.load(); }));
    log.reset();
    bus->stop_watching();
    EXPECT_EQ(radio->state_handlers(), 0u);
    radio->set_registration_hook({});
}

// Every runtime object the bus took, events and devices included, is
// released exactly once when it goes (the fixture's ledger checks).
TEST_F(BusLifetimeTest, EveryRuntimeReferenceIsReleasedOnceTheBusIsGone) {
    auto& wheel = add_peripheral();
    manager->set_option(portix::ConfigItem::BleScan, true);
    make_bus();
    EXPECT_TRUE(list_devices().empty());
    le_watcher()->add(record(L"0a:1b:2c:3d:4e:5f", true, true).Get());
    le_watcher()->update(update(L"0a:1b:2c:3d:4e:5f", true, true).Get());
    ASSERT_TRUE(eventually([&] { return scanner()->scanning(); }));
    scanner()->advertise(0x102030405060,
                         platform::winrt::BluetoothLEAdvertisementType::ScanResponse,
                         {L"Other", {portix::bluetooth_uuids::kMakerService}, {}});
    ASSERT_EQ(log->texts().size(), 1u);
    wheel.device->connect();
    radio->switch_to(RadioState::Off);
    log.reset();
    bus->stop_watching();
    bus.reset();
    EXPECT_EQ(radio->state_handlers(), 0u);
    EXPECT_EQ(wheel.device->status_handlers(), 0u);
}

} // namespace
} // namespace ffbtest::winrt
