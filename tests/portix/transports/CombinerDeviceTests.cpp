/*
 * Tests CombinerDevice directly on two fake handles of one wheel. low carries kind 2 with reports
 * up to 20 bytes, high carries kind 4 with up to 64, and together they cover device kinds 6. The
 * fixture builds the device from high and then adds low, so results in kind order show members are
 * not kept in insertion order. Writes, connection state and reads are checked as the combined
 * device routes or merges them across its members.
 */
#include "tests/portix/transports/BusHarness.hpp"
#include "tests/portix/transports/EventRecorder.hpp"
#include "tests/sim/FakeHardwareBus.hpp"
#include "tests/sim/FakeHardwareDevice.hpp"

#include "core/PortixException.hpp"
#include "tests/common/Eventually.hpp"
#include "transports/CombinerBus.hpp"
#include "transports/CombinerDevice.hpp"

#include <gtest/gtest.h>

namespace {

using ffbtest::Bytes;
using ffbtest::FakeHardwareBus;
using ffbtest::FakeHardwareDevice;
using ffbtest::get_in_time;
using ffbtest::transports::EventRecorder;
using ffbtest::transports::FakeBusHost;

// Every member shares cache id wheel and device kinds 6; lengths becomes its report_lengths.
std::shared_ptr<FakeHardwareDevice> member(const std::string& id, unsigned kinds,
                                           unsigned max_length = 20,
                                           std::map<int, int> lengths = {{1, 19}}) {
    FakeHardwareDevice::Options o;
    o.id = id;
    o.cache_id = "wheel";
    o.name = "Wheel " + id;
    o.report_kinds = kinds;
    o.device_report_kinds = 6;
    o.max_report_length = max_length;
    o.report_lengths = std::move(lengths);
    return FakeHardwareDevice::create(o);
}

// Waits on the future and returns the code of the PortixException it fails with, or Success.
portix::ErrorCode failure_of(portix::future<void> f) {
    try {
        get_in_time(f);
    } catch (const portix::PortixException& e) {
        return e.status().code;
    }
    return portix::ErrorCode::Success;
}

struct CombinedFixture : ::testing::Test {
    std::shared_ptr<FakeBusHost> host = std::make_shared<FakeBusHost>();
    std::shared_ptr<portix::CombinerBus> bus =
        std::make_shared<portix::CombinerBus>(host, std::make_shared<FakeHardwareBus>());
    std::shared_ptr<FakeHardwareDevice> low = member("col-low", 2, 20, {{1, 19}, {2, 60}});
    std::shared_ptr<FakeHardwareDevice> high = member("col-high", 4, 64, {{2, 63}, {3, 4095}});
    std::shared_ptr<portix::CombinerDevice> combined;

    void SetUp() override {
        // Added in the opposite order of their kinds on purpose.
        combined = std::make_shared<portix::CombinerDevice>(bus, high);
        combined->add_member(low);
    }
};

TEST_F(CombinedFixture, AnswersForTheWholeDevice) {
    EXPECT_TRUE(combined->is_complete());
    EXPECT_EQ(combined->id(), "wheel");
    // The name comes from high, the member given to the constructor.
    EXPECT_EQ(combined->name(), "Wheel col-high");
    EXPECT_EQ(combined->paths(), (std::vector<std::string>{"col-low", "col-high"}));
    // Lengths merge by key; both members hold key 2, and low's 60 wins over high's 63.
    EXPECT_EQ(combined->report_lengths(), (std::map<int, int>{{1, 19}, {2, 60}, {3, 4095}}));
    EXPECT_EQ(combined->bus().lock(), bus);

    // A second handle with kinds already present is ignored.
    combined->add_member(member("col-low-again", 2));
    EXPECT_EQ(combined->paths(), (std::vector<std::string>{"col-low", "col-high"}));

    // remove_member closes the handle it removes and returns false while members remain; it
    // returns true once the last member goes.
    EXPECT_FALSE(combined->remove_member(low));
    EXPECT_EQ(low->close_count(), 1);
    EXPECT_FALSE(combined->is_complete());
    EXPECT_TRUE(combined->remove_member(high));
}

// A write goes to the first member in kind order whose maximum length holds it: 20 bytes fit low,
// 21 go to high and 65 fit neither. Secondary and Tertiary writes fail the same way, and a failed
// write reaches no member.
TEST_F(CombinedFixture, WritesGoToTheFirstHandleThatCanCarryThem) {
    const struct {
        const char* name;
        std::size_t size;
        portix::DeviceInterface channel;
        const char* expected; // member id, or null for WriteExceedsCollectionSize
    } cases[] = {
        {"short, primary channel", 20, portix::DeviceInterface::Primary, "col-low"},
        {"too long for the first handle", 21, portix::DeviceInterface::Primary, "col-high"},
        {"too long for every handle", 65, portix::DeviceInterface::Primary, nullptr},
        {"a channel no handle carries", 5, portix::DeviceInterface::Secondary, nullptr},
        {"the third channel", 5, portix::DeviceInterface::Tertiary, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before_low = low->written().size();
        const auto before_high = high->written().size();
        auto f = combined->write_async(Bytes(c.size, 0x11), false, c.channel);
        if (c.expected == nullptr) {
            EXPECT_EQ(failure_of(std::move(f)), portix::ErrorCode::WriteExceedsCollectionSize);
        } else {
            EXPECT_EQ(failure_of(std::move(f)), portix::ErrorCode::Success);
        }
        const bool to_low = c.expected && std::string(c.expected) == "col-low";
        const bool to_high = c.expected && std::string(c.expected) == "col-high";
        EXPECT_EQ(low->written().size(), before_low + (to_low ? 1 : 0));
        EXPECT_EQ(high->written().size(), before_high + (to_high ? 1 : 0));
    }
}

// low could carry 5 bytes, yet because high cannot open, no member is written.
TEST_F(CombinedFixture, ABlockingWriteOpensTheHandlesFirst) {
    high->set_open_result(false);
    auto f = combined->write_async(Bytes(5, 0x11), true, portix::DeviceInterface::Primary);
    EXPECT_EQ(failure_of(std::move(f)), portix::ErrorCode::FailedToOpenDevice);
    EXPECT_TRUE(low->written().empty());
    EXPECT_TRUE(high->written().empty());
}

// Connect is raised only once every member is connected, and one member's disconnect is enough to
// raise disconnect; both events name the combined device.
TEST_F(CombinedFixture, ConnectsOnceEveryHandleIsConnected) {
    EventRecorder recorder;
    recorder.listen_connects(combined);
    high->set_connected(false);
    low->raise_connect();
    EXPECT_TRUE(recorder.events().empty());

    high->set_connected(true);
    high->raise_connect();
    low->raise_disconnect();
    const auto events = recorder.events();
    ASSERT_EQ(recorder.kinds(), (std::vector<std::string>{"connect", "disconnect"}));
    EXPECT_EQ(events[0].device, combined);
    EXPECT_EQ(events[1].device, combined);
}

// late joins after the subscription and is still heard. Dropping the only listener ends the
// combined device's subscriptions on every member.
TEST_F(CombinedFixture, ForwardsReadsOfEveryHandleWhileSomebodyListens) {
    auto recorder = std::make_unique<EventRecorder>();
    recorder->listen_reads(combined);
    auto late = member("col-late", 8);
    combined->add_member(late);
    low->raise_read({0x10, 0x01});
    high->raise_read({0x11, 0x02});
    late->raise_read({0x12, 0x03});
    EXPECT_EQ(recorder->reads(), (std::vector<Bytes>{{0x10, 0x01}, {0x11, 0x02}, {0x12, 0x03}}));

    recorder.reset();
    EXPECT_EQ(low->read_subscribers(), 0u);
    EXPECT_EQ(high->read_subscribers(), 0u);
    EXPECT_EQ(late->read_subscribers(), 0u);
}

TEST_F(CombinedFixture, AnUnpluggedHandleIsNoLongerHeard) {
    EventRecorder recorder;
    recorder.listen_reads(combined);
    // Removing a member also stops forwarding its reads.
    combined->remove_member(low);
    low->raise_read({0x10, 0x01});
    EXPECT_TRUE(recorder.reads().empty());
}

} // namespace
