/*
 * Tests an adapter that stands in front of a wrapped hardware device and passes its events,
 * writes, outcomes and identity through. The fixture wraps one fake device with a fixed id, cache
 * id, product and connection type. Each test raises events on the fake and checks what
 * EventRecorder listeners on the adapter receive, or what the fake recorded. The adapter does not
 * subscribe to the wrapped device until a listener arrives, then shares one subscription among all
 * its listeners, and leaves the wrapped device when it is destroyed.
 */
#include "tests/portix/transports/EventRecorder.hpp"
#include "tests/sim/FakeHardwareDevice.hpp"

#include "tests/common/Eventually.hpp"
#include "transports/AdapterDevice.hpp"

#include <gtest/gtest.h>

namespace {

using ffbtest::Bytes;
using ffbtest::FakeHardwareDevice;
using ffbtest::get_in_time;
using ffbtest::transports::EventRecorder;

struct AdapterFixture : ::testing::Test {
    std::shared_ptr<FakeHardwareDevice> wrapped = FakeHardwareDevice::create(
        {.id = "dev-1", .cache_id = "cache-1", .product_id = 0x1A01, .connection_type = 3});
    std::shared_ptr<portix::AdapterDevice> adapter =
        std::make_shared<portix::AdapterDevice>(wrapped);
};

TEST_F(AdapterFixture, ListensToTheWrappedDeviceOnlyOnceSomebodyListensToIt) {
    EXPECT_EQ(wrapped->read_subscribers(), 0u);
    // Raised while nothing listens to the adapter, so neither recorder may see it; each must end
    // up with exactly one event.
    wrapped->raise_read({1, 2, 3});

    EventRecorder first;
    EventRecorder second;
    first.listen_reads(adapter);
    second.listen_reads(adapter);
    // Two listeners on the adapter still make only one read subscription on the wrapped device.
    EXPECT_EQ(wrapped->read_subscribers(), 1u);
    // Listening to reads alone does not subscribe the adapter to the wrapped device's connection
    // events.
    EXPECT_EQ(wrapped->connect_subscribers(), 0u);

    // Value 31, length 3 and the Secondary channel must reach both recorders unchanged.
    wrapped->raise_read({0x12, 0xFF, 0x05}, 31, 3, portix::DeviceInterface::Secondary);
    for (const auto* recorder : {&first, &second}) {
        const auto events = recorder->events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].report, (Bytes{0x12, 0xFF, 0x05}));
        EXPECT_EQ(events[0].value, 31u);
        EXPECT_EQ(events[0].length, 3u);
        EXPECT_EQ(events[0].channel, portix::DeviceInterface::Secondary);
    }
}

TEST_F(AdapterFixture, ConnectionEventsCarryTheAdapterAndAccessEventsStopThere) {
    EventRecorder recorder;
    recorder.listen_connects(adapter);
    recorder.listen_fast(adapter);
    wrapped->raise_connect();
    // Access-denied is raised but must not reach the adapter's listeners: the kinds checked below
    // are only connect, fast and disconnect.
    wrapped->raise_access_denied();
    wrapped->raise_fast_disconnect();
    wrapped->raise_disconnect();

    const auto events = recorder.events();
    ASSERT_EQ(recorder.kinds(), (std::vector<std::string>{"connect", "fast", "disconnect"}));
    // Connection events name the adapter, not the wrapped device, as their device.
    EXPECT_EQ(events[0].device, adapter);
    EXPECT_EQ(events[2].device, adapter);
}

TEST_F(AdapterFixture, WritesAndTheirOutcomesPassThrough) {
    EventRecorder recorder;
    recorder.listen_writes(adapter);
    // The write must reach the wrapped device as one write with its blocking flag and Tertiary
    // channel.
    get_in_time(adapter->write_async({0x10, 0xFF, 0x01}, true, portix::DeviceInterface::Tertiary));
    // The outcome comes from the wrapped device; the recorder keeps its error code in length and
    // the trailing 87 in value, as checked below.
    wrapped->raise_write({0x10, 0xFF, 0x01}, portix::ErrorCode::WriteError, 87);
    // A traffic read is passed on as its own kind, after the write outcome.
    wrapped->raise_traffic_read({0x11}, portix::ErrorCode::Success);

    const auto written = wrapped->written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].report, (Bytes{0x10, 0xFF, 0x01}));
    EXPECT_TRUE(written[0].blocking);
    EXPECT_EQ(written[0].channel, portix::DeviceInterface::Tertiary);

    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].what, "write");
    EXPECT_EQ(events[0].length, static_cast<unsigned>(portix::ErrorCode::WriteError));
    EXPECT_EQ(events[0].value, 87u);
    EXPECT_EQ(events[1].what, "traffic");
}

TEST_F(AdapterFixture, AnswersAsTheWrappedDevice) {
    EXPECT_EQ(adapter->id(), "dev-1");
    EXPECT_EQ(adapter->cache_id(), "cache-1");
    // The paths list holds only the wrapped id.
    EXPECT_EQ(adapter->paths(), std::vector<std::string>{"dev-1"});
    EXPECT_EQ(adapter->product_id(), 0x1A01);
    EXPECT_EQ(adapter->connection_type(), 3);
    EXPECT_EQ(adapter->report_lengths(), wrapped->report_lengths());
    // reserved() answers nullptr here; open and close each reach the wrapped device exactly once.
    EXPECT_EQ(adapter->reserved(), nullptr);
    EXPECT_TRUE(adapter->open());
    adapter->close();
    EXPECT_EQ(wrapped->open_count(), 1);
    EXPECT_EQ(wrapped->close_count(), 1);
}

TEST_F(AdapterFixture, ADestroyedAdapterLeavesTheWrappedDevice) {
    {
        EventRecorder recorder;
        recorder.listen_all(adapter);
        EXPECT_EQ(wrapped->read_subscribers(), 1u);
    }
    // Destroying the adapter must end its subscriptions on the wrapped device, so both counts fall
    // to zero.
    adapter.reset();
    EXPECT_EQ(wrapped->read_subscribers(), 0u);
    EXPECT_EQ(wrapped->write_subscribers(), 0u);
    // Events raised afterwards have no adapter to reach and must pass without effect.
    wrapped->raise_read({1});
    wrapped->raise_connect();
}

} // namespace
