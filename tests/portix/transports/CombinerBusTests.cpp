/*
 * Tests CombinerBus, which wraps a fake hardware bus and turns the handles it plugs into whole
 * devices. Handles group by cache id, and the cases treat report kinds as bit masks: a device is
 * announced once the gathered handles cover its device kinds, as 2 and 4 together cover 6. The
 * fixture plugs and unplugs on the wrapped bus, then drains the host's job queue where the bus
 * does its work, so the PlugRecorder already holds every resulting event when the test reads it.
 */
#include "tests/portix/transports/BusHarness.hpp"
#include "tests/sim/FakeHardwareBus.hpp"
#include "tests/sim/FakeHardwareDevice.hpp"

#include "transports/CombinerBus.hpp"
#include "transports/CombinerDevice.hpp"

#include <gtest/gtest.h>

namespace {

using ffbtest::FakeHardwareBus;
using ffbtest::FakeHardwareDevice;
using ffbtest::transports::FakeBusHost;
using ffbtest::transports::PlugRecorder;
using DevicePtr = std::shared_ptr<portix::IHardwareDevice>;

// report_kinds are the handle's own and device_kinds those of the whole device; by default every
// handle shares one cache id, so they group together.
std::shared_ptr<FakeHardwareDevice> handle(const std::string& id, unsigned kinds,
                                           unsigned device_kinds,
                                           const std::string& cache_id = "wheel") {
    FakeHardwareDevice::Options o;
    o.id = id;
    o.cache_id = cache_id;
    o.report_kinds = kinds;
    o.device_report_kinds = device_kinds;
    return FakeHardwareDevice::create(o);
}

struct CombinerFixture : ::testing::Test {
    std::shared_ptr<FakeBusHost> host = std::make_shared<FakeBusHost>();
    std::shared_ptr<FakeHardwareBus> wrapped = std::make_shared<FakeHardwareBus>();
    std::shared_ptr<portix::CombinerBus> bus = std::make_shared<portix::CombinerBus>(host, wrapped);
    PlugRecorder recorder;

    void SetUp() override { recorder.listen(bus); }

    std::vector<DevicePtr> list() {
        // devices() runs as a job on the host queue the bus works on, not on the test thread.
        return host->run([this] { return bus->devices(); });
    }
    void plug(const DevicePtr& d) {
        wrapped->plug(d);
        host->drain();
    }
    void unplug(const DevicePtr& d) {
        wrapped->unplug(d);
        host->drain();
    }
};

// A handle whose kinds equal its device kinds is announced as itself, opened once and listed
// alone.
TEST_F(CombinerFixture, AWholeDevicePassesThrough) {
    auto wheel = handle("usb-wheel", 2, 2);
    plug(wheel);
    auto events = recorder.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "plug");
    EXPECT_EQ(events[0].device, wheel);
    EXPECT_EQ(wheel->open_count(), 1);
    EXPECT_EQ(list(), std::vector<DevicePtr>{wheel});

    unplug(wheel);
    events = recorder.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "unplug");
    EXPECT_EQ(events[0].device, wheel);
}

// In all four orders the device appears only after the second plug, and its paths follow kind
// order rather than plug order. The first unplug passes that handle's unplug on, then unplugs the
// combined device and closes the handle once. The last unplug is passed on alone.
TEST_F(CombinerFixture, CombinesTheHandlesOfOneDeviceInAnyOrder) {
    struct Order {
        const char* name;
        bool plug_second_first;
        bool unplug_second_first;
    };
    for (const Order order :
         {Order{"plug 1 2, unplug 1 2", false, false}, Order{"plug 1 2, unplug 2 1", false, true},
          Order{"plug 2 1, unplug 1 2", true, false}, Order{"plug 2 1, unplug 2 1", true, true}}) {
        SCOPED_TRACE(order.name);
        auto first = handle("hid-col01", 2, 6);
        auto second = handle("hid-col02", 4, 6);
        const DevicePtr plug_a = order.plug_second_first ? second : first;
        const DevicePtr plug_b = order.plug_second_first ? first : second;
        const DevicePtr gone_a = order.unplug_second_first ? second : first;
        const DevicePtr gone_b = order.unplug_second_first ? first : second;

        plug(plug_a);
        EXPECT_TRUE(recorder.take().empty()) << "half a device is not announced";
        EXPECT_TRUE(list().empty());

        plug(plug_b);
        auto events = recorder.take();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].what, "plug");
        const auto combined = events[0].device;
        EXPECT_EQ(combined->id(), "wheel");
        EXPECT_EQ(combined->paths(), (std::vector<std::string>{"hid-col01", "hid-col02"}));
        EXPECT_EQ(combined->report_kinds(), combined->device_report_kinds());
        EXPECT_EQ(list(), std::vector<DevicePtr>{combined});

        unplug(gone_a);
        events = recorder.take();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].what, "unplug");
        EXPECT_EQ(events[0].device, gone_a);
        EXPECT_EQ(events[1].what, "unplug");
        EXPECT_EQ(events[1].device, combined);
        EXPECT_EQ(std::dynamic_pointer_cast<FakeHardwareDevice>(gone_a)->close_count(), 1);

        unplug(gone_b);
        events = recorder.take();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].device, gone_b);
        EXPECT_TRUE(list().empty());
        EXPECT_TRUE(recorder.take().empty());
    }
}

// Kinds 7 cover device kinds 3, so the handle is complete alone, yet it is still wrapped in a new
// combined device rather than passed through.
TEST_F(CombinerFixture, AHandleThatCarriesMoreThanTheDeviceIsCompleteAlone) {
    auto single = handle("hid-odd", 7, 3);
    plug(single);
    auto events = recorder.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].device, single);
    EXPECT_EQ(events[0].device->paths(), std::vector<std::string>{"hid-odd"});
}

// Kinds 1 and 2 together never cover 7, so neither plug nor listing shows anything.
TEST_F(CombinerFixture, ADeviceMissingAHandleIsNeverAnnounced) {
    plug(handle("hid-a", 1, 7));
    plug(handle("hid-b", 2, 7));
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_TRUE(list().empty());
}

// The second listing returns the same combined device, and only one plug event is raised.
TEST_F(CombinerFixture, ListingTwiceAnswersACompleteDeviceEachTimeAndAnnouncesItOnce) {
    wrapped->set_devices({handle("hid-col01", 2, 6), handle("hid-col02", 4, 6)});
    const auto once = list();
    const auto twice = list();
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(twice, once);
    EXPECT_EQ(recorder.take().size(), 1u);
}

// A failed listing answers empty and leaves its code as the last error. The next plug reports that
// kept code to the host under the source CombinerBus::onPlug.
TEST_F(CombinerFixture, AFailedListingKeepsItsErrorAndIsReportedOnPlug) {
    wrapped->fail_listing(portix::ErrorCode::Win32PnPFailure);
    const auto code = host->run([this] {
        const bool empty = bus->devices().empty();
        return empty ? portix::last_error_status().code : portix::ErrorCode::Success;
    });
    EXPECT_EQ(code, portix::ErrorCode::Win32PnPFailure);

    plug(handle("hid-col01", 2, 6));
    const auto reports = host->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].source, "CombinerBus::onPlug");
    EXPECT_EQ(reports[0].code, portix::ErrorCode::Win32PnPFailure);

    wrapped->fail_listing(portix::ErrorCode::Success);
    wrapped->set_devices({});
    // A good but empty listing resets the last error to Success, even over a Failure set just
    // before.
    const auto cleared = host->run([this] {
        portix::set_last_error_code(portix::ErrorCode::Failure);
        const bool empty = bus->devices().empty();
        return empty ? portix::last_error_status().code : portix::ErrorCode::Failure;
    });
    EXPECT_EQ(cleared, portix::ErrorCode::Success) << "an empty but good answer clears the error";
}

// A device whose open fails is dropped with no plug event and no error report.
TEST_F(CombinerFixture, ADeviceThatDoesNotOpenIsIgnored) {
    auto wheel = handle("usb-wheel", 2, 2);
    wheel->set_open_result(false);
    plug(wheel);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_TRUE(host->reports().empty());
}

TEST_F(CombinerFixture, PassesPowerChangesAndTheWrappedBusesOn) {
    wrapped->power_change(true);
    host->drain();
    auto events = recorder.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "power");
    EXPECT_TRUE(events[0].suspending);

    auto other = std::make_shared<FakeHardwareBus>();
    wrapped->set_bluetooth_buses({other});
    EXPECT_EQ(bus->bluetooth_buses(), std::vector<std::shared_ptr<portix::IHardwareBus>>{other});
    // The combiner hands out the wrapped bus's bluetooth buses, while saying that it needs no
    // combining itself.
    EXPECT_FALSE(bus->needs_combining());
}

// Destroying the bus drops its one subscription on the wrapped bus, so a later plug reaches no
// recorder.
TEST_F(CombinerFixture, StopsListeningWhenDestroyed) {
    EXPECT_EQ(wrapped->plug_subscribers(), 1u);
    bus.reset();
    EXPECT_EQ(wrapped->plug_subscribers(), 0u);
    wrapped->plug(handle("usb-wheel", 2, 2));
    host->drain();
    EXPECT_TRUE(recorder.take().empty());
}

} // namespace
