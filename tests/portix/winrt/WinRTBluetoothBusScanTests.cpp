// The runtime Bluetooth LE bus: the radio, the device watchers and the
// advertisement scan, which runs only while option 5 is on.
#include "BluetoothLEBusFixture.hpp"
#include "tests/winrtsim/FakeAsyncOperation.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ffbtest::winrt {
namespace {

namespace rt = platform::winrt;
using portix::ConfigItem;
using Listing = std::vector<std::shared_ptr<portix::IHardwareDevice>>;

class BusScanTest : public BluetoothLEBusTest {
protected:
    // devices() on another thread.
    BoundedCall<Listing> listing_started() {
        return call_in_background("the listing", [this] { return bus->devices(); });
    }

    // Whether a listing started on another thread answers within the limit.
    // When it does not, the first enumeration is ended through the bus's own
    // handler, so that the test goes on to fail by name.
    bool answers(BoundedCall<Listing>& listing) {
        if (listing.returns_within(kWaitLimit)) {
            return true;
        }
        for (const auto& w : enumeration->watchers()) {
            bus->on_enumeration_completed(w.Get(), nullptr);
        }
        return false;
    }
};

// The bus over the system's own runtime: Wine has no runtime Bluetooth
// classes (or no runtime at all), so the bus refuses to start and the
// failure says why.
TEST(WinRTBluetoothBusOnThisSystem, RefusesToStartWithoutTheRuntimeBluetoothClasses) {
    try {
        auto bus = std::make_shared<portix::WinRTBluetoothBus>(nullptr, true);
        ADD_FAILURE() << "a runtime Bluetooth bus started";
    } catch (const portix::PortixExceptionFailure& e) {
        const std::string detail = e.status().effective_detail();
        EXPECT_TRUE(detail == "Windows Runtime not found" || detail == "hresult_error") << detail;
    }
}

TEST_F(BusScanTest, MakingTheBusStartsNothingAndAsksForTheThreeDeviceProperties) {
    make_bus();
    ASSERT_EQ(enumeration->watchers().size(), 2u);
    EXPECT_EQ(enumeration->requested_properties(),
              (std::vector<std::wstring>{L"System.Devices.Aep.DeviceAddress",
                                         L"System.Devices.Aep.IsConnected",
                                         L"System.Devices.Aep.IsPaired"}));
    for (const auto& w : enumeration->watchers()) {
        EXPECT_EQ(w->starts(), 0);
        EXPECT_EQ(w->registrations(), 4u);
    }
    ASSERT_TRUE(scanner());
    EXPECT_FALSE(scanner()->scanning());
    EXPECT_EQ(radios->access_requests(), 0);
}

TEST_F(BusScanTest, WithoutLowEnergyWatchingOnlyTheClassicWatcherIsAwaited) {
    make_bus(false);
    ASSERT_EQ(enumeration->watchers().size(), 1u);
    EXPECT_TRUE(list_devices().empty());
    EXPECT_EQ(enumeration->watchers().front()->starts(), 1);
}

TEST_F(BusScanTest, TheScanRunsExactlyWhileOptionFiveIsOn) {
    make_bus();
    EXPECT_TRUE(list_devices().empty());
    EXPECT_EQ(le_watcher()->starts(), 1);
    EXPECT_EQ(classic_watcher()->starts(), 1);
    EXPECT_FALSE(scanner()->scanning());

    // Another option changes nothing; option 5 starts an active scan.
    manager->set_option(ConfigItem::BluetoothLowEnergy, true);
    manager->set_option(ConfigItem::BleScan, true);
    ASSERT_TRUE(eventually([&] { return scanner()->scanning(); }));
    EXPECT_EQ(scanner()->starts(), 1);
    EXPECT_EQ(scanner()->mode(), rt::BluetoothLEScanningMode::Active);

    manager->set_option(ConfigItem::BleScan, false);
    ASSERT_TRUE(eventually([&] { return !scanner()->scanning(); }));
    EXPECT_EQ(scanner()->stops(), 1);

    // A second listing keeps the radio and leaves running watchers alone.
    EXPECT_TRUE(list_devices().empty());
    EXPECT_EQ(le_watcher()->starts(), 1);
    EXPECT_EQ(radio->state_handlers(), 1u);
}

TEST_F(BusScanTest, OptionFiveOnBeforeTheFirstListingStartsTheScanWithTheWatchers) {
    manager->set_option(ConfigItem::BleScan, true);
    make_bus();
    EXPECT_TRUE(list_devices().empty());
    EXPECT_TRUE(eventually([&] { return scanner()->scanning(); }));
}

// Without a usable radio the first listing answers at once, and nothing
// starts, option 5 included.
TEST_F(BusScanTest, NoUsableRadioStartsNothing) {
    struct Case {
        const char* what;
        std::vector<rt::RadioKind> kinds;
        rt::RadioAccessStatus access;
        RadioState state;
    };
    const Case cases[] = {
        {"no radio", {}, rt::RadioAccessStatus::Allowed, RadioState::On},
        {"only a Wi-Fi radio",
         {rt::RadioKind::WiFi},
         rt::RadioAccessStatus::Allowed,
         RadioState::On},
        {"access denied",
         {rt::RadioKind::Bluetooth},
         rt::RadioAccessStatus::DeniedByUser,
         RadioState::On},
        {"radio off", {rt::RadioKind::Bluetooth}, rt::RadioAccessStatus::Allowed, RadioState::Off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ComPtr<FakeRadio>> machine;
        for (auto kind : c.kinds) {
            machine.push_back(make_fake<FakeRadio>(kind, c.state));
        }
        radios = make_fake<FakeRadioStatics>(machine, c.access);
        runtime->set_radio_statics(radios);
        manager->set_option(ConfigItem::BleScan, false);
        make_bus();
        // Answers without any watcher finishing an enumeration.
        EXPECT_TRUE(bus->devices().empty());
        manager->set_option(ConfigItem::BleScan, true);
        EXPECT_TRUE(bus->devices().empty());
        // Drains the bus's queue, where the look-ups ran.
        bus->stop_watching();
        EXPECT_EQ(le_watcher()->starts(), 0);
        EXPECT_EQ(classic_watcher()->starts(), 0);
        EXPECT_EQ(scanner()->starts(), 0);
        log.reset();
        bus.reset();
        scanners.clear();
    }
}

// Nothing would ever end the first enumeration after a failed look-up; the
// listing answers instead of waiting for good.
TEST_F(BusScanTest, AFailedRadioLookUpEndsTheWaitOfTheFirstListing) {
    radios->hold_access(true);
    make_bus();
    auto listing = listing_started();
    ASSERT_TRUE(eventually([&] { return radios->pending_access() == 1; }));
    EXPECT_TRUE(radios->fail_access(E_FAIL));
    ASSERT_TRUE(answers(listing)) << "the first listing still waits";
    EXPECT_TRUE(listing.get().empty());
    EXPECT_EQ(le_watcher()->starts(), 0);
}

// A stopped watcher never finishes its enumeration, and stop_watching also
// takes the watchers' registrations and drops a radio look-up's
// continuation. Each ends the wait of the first listing, which answers with
// no device: the wheel plugged meanwhile went with the watchers.
TEST_F(BusScanTest, WhatStopsTheWatchersEndsTheWaitOfTheFirstListing) {
    const std::wstring address = L"0a:1b:2c:3d:4e:5f";
    const std::string plugged = "plug 0a:1b:2c:3d:4e:5f";
    const std::string unplugged = "unplug 0a:1b:2c:3d:4e:5f";
    // The watchers started by the listing, and the wheel found by one of them.
    const auto wheel_found = [&] {
        EXPECT_TRUE(eventually(
            [&] { return le_watcher()->starts() == 1 && classic_watcher()->starts() == 1; }));
        le_watcher()->add(record(address, true, true).Get());
    };
    struct Case {
        const char* what;
        bool hold_access;
        std::function<void()> before_listing;
        std::function<void()> while_listing;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"the radio goes off after the watchers started",
         false,
         {},
         [&] {
             wheel_found();
             radio->switch_to(RadioState::Off);
         },
         {plugged, unplugged}},
        {"stop_watching after the watchers started",
         false,
         {},
         [&] {
             wheel_found();
             bus->stop_watching();
         },
         {plugged}},
        {"stop_watching while the radio is looked up",
         true,
         {},
         [&] {
             EXPECT_TRUE(eventually([&] { return radios->pending_access() == 1; }));
             bus->stop_watching();
             EXPECT_TRUE(radios->complete_access());
         },
         {}},
        {"stop_watching before the listing", false, [&] { bus->stop_watching(); }, {}, {}},
    };
    add_peripheral();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        radio = make_fake<FakeRadio>();
        radios = make_fake<FakeRadioStatics>(std::vector<ComPtr<FakeRadio>>{radio});
        radios->hold_access(c.hold_access);
        runtime->set_radio_statics(radios);
        enumeration = make_fake<FakeDeviceInformationStatics>();
        runtime->set_device_information_statics(enumeration);
        make_bus();
        if (c.before_listing) {
            c.before_listing();
        }
        auto listing = listing_started();
        if (c.while_listing) {
            c.while_listing();
        }
        EXPECT_TRUE(answers(listing)) << "the first listing still waits";
        EXPECT_TRUE(listing.get().empty());
        EXPECT_EQ(log->texts(), c.log);
        log.reset();
        bus.reset();
        scanners.clear();
    }
}

// A watcher may refuse its stop when the radio goes off (it aborted with the
// radio since its status was read), or not answer its status. The other
// watcher still stops, the wheel is still unplugged and none plugs while the
// radio is off, and the first listing still answers.
TEST_F(BusScanTest, AWatcherThatFailsToStopStillLetsTheRadioGoOff) {
    const std::wstring address = L"0a:1b:2c:3d:4e:5f";
    const std::vector<std::string> plugged_and_unplugged = {"plug 0a:1b:2c:3d:4e:5f",
                                                            "unplug 0a:1b:2c:3d:4e:5f"};
    struct Case {
        const char* what;
        bool le_fails;     // else the classic watcher
        bool status_fails; // else its stop
    };
    const Case cases[] = {
        {"the LE watcher refuses its stop", true, false},
        {"the classic watcher refuses its stop", false, false},
        {"the LE watcher does not answer its status", true, true},
    };
    add_peripheral();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        radio = make_fake<FakeRadio>();
        radios = make_fake<FakeRadioStatics>(std::vector<ComPtr<FakeRadio>>{radio});
        runtime->set_radio_statics(radios);
        enumeration = make_fake<FakeDeviceInformationStatics>();
        runtime->set_device_information_statics(enumeration);
        make_bus();
        auto listing = listing_started();
        EXPECT_TRUE(eventually(
            [&] { return le_watcher()->starts() == 1 && classic_watcher()->starts() == 1; }));
        le_watcher()->add(record(address, true, true).Get());
        const auto failing = c.le_fails ? le_watcher() : classic_watcher();
        const auto other = c.le_fails ? classic_watcher() : le_watcher();
        if (c.status_fails) {
            failing->fail_status(kIllegalMethodCall);
        } else {
            failing->fail_stop(kIllegalMethodCall);
        }

        radio->switch_to(RadioState::Off);
        EXPECT_EQ(other->stops(), 1);
        EXPECT_EQ(other->status(), rt::DeviceWatcherStatus::Stopped);
        EXPECT_EQ(log->texts(), plugged_and_unplugged);
        EXPECT_TRUE(answers(listing)) << "the first listing still waits";
        EXPECT_TRUE(listing.get().empty());
        // The watcher that did not stop still reports the wheel.
        failing->add(record(address, true, true).Get());
        EXPECT_EQ(log->texts(), plugged_and_unplugged);
        log.reset();
        bus.reset();
        scanners.clear();
    }
}

// The scan starts after the watchers. When it fails to start, the watchers
// still run and the first listing waits for their enumeration as ever: it
// holds the wheel they found before completing it.
TEST_F(BusScanTest, AScanThatFailsToStartLeavesTheFirstListingWaitingForTheWatchers) {
    add_peripheral();
    manager->set_option(ConfigItem::BleScan, true);
    make_bus();
    const auto scan = scanner();
    ASSERT_TRUE(scan);
    scan->fail_start(E_ACCESSDENIED);
    auto listing = listing_started();
    EXPECT_TRUE(eventually([&] { return scan->refused_starts() == 1; }));
    EXPECT_EQ(le_watcher()->starts(), 1);
    EXPECT_EQ(classic_watcher()->starts(), 1);
    // Gives a listing that answers too early the time to do so.
    static_cast<void>(listing.returns_within(std::chrono::milliseconds(200)));

    le_watcher()->add(record(L"0a:1b:2c:3d:4e:5f", true, true).Get());
    le_watcher()->complete_enumeration();
    classic_watcher()->complete_enumeration();
    ASSERT_TRUE(answers(listing)) << "the first listing still waits";
    const auto found = listing.get();
    ASSERT_EQ(found.size(), 1u) << "the first listing answered before the enumeration ended";
    EXPECT_EQ(found.front()->id(), "0a:1b:2c:3d:4e:5f");
    EXPECT_FALSE(scan->scanning());
}

TEST_F(BusScanTest, ARadioThatComesOnStartsTheWatchersAndTheScanIfOptionFiveIsOn) {
    radio->switch_to(RadioState::Off);
    make_bus();
    EXPECT_TRUE(bus->devices().empty());
    EXPECT_EQ(le_watcher()->starts(), 0);

    manager->set_option(ConfigItem::BleScan, true);
    radio->switch_to(RadioState::On);
    EXPECT_EQ(le_watcher()->starts(), 1);
    EXPECT_EQ(classic_watcher()->starts(), 1);
    EXPECT_TRUE(scanner()->scanning());
}

TEST_F(BusScanTest, ARadioGoingOffStopsTheWatchersButNotTheScan) {
    manager->set_option(ConfigItem::BleScan, true);
    make_bus();
    EXPECT_TRUE(list_devices().empty());
    ASSERT_TRUE(eventually([&] { return scanner()->scanning(); }));

    radio->switch_to(RadioState::Off);
    EXPECT_EQ(le_watcher()->stops(), 1);
    EXPECT_EQ(classic_watcher()->stops(), 1);
    EXPECT_TRUE(scanner()->scanning());

    radio->switch_to(RadioState::On);
    EXPECT_EQ(le_watcher()->starts(), 2);
    EXPECT_EQ(classic_watcher()->starts(), 2);
}

TEST_F(BusScanTest, StopWatchingLeavesNoRegistrationAndASecondOneFindsNothing) {
    make_bus();
    EXPECT_TRUE(list_devices().empty());
    ASSERT_EQ(radio->state_handlers(), 1u);
    const auto le = le_watcher();
    const auto classic = classic_watcher();
    bus->stop_watching();
    EXPECT_EQ(le->registrations(), 0u);
    EXPECT_EQ(classic->registrations(), 0u);
    EXPECT_EQ(scanner()->registrations(), 0u);
    EXPECT_EQ(radio->state_handlers(), 0u);
    bus->stop_watching();

    // Still subscribed to the options: option 5 looks the radio up again and
    // follows it; the destructor lets it go.
    manager->set_option(ConfigItem::BleScan, true);
    ASSERT_TRUE(eventually([&] { return radio->state_handlers() == 1u; }));
    log.reset();
    bus.reset();
    EXPECT_EQ(radio->state_handlers(), 0u);
}

} // namespace
} // namespace ffbtest::winrt
