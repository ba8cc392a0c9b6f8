// The GATT device over the simulated GATT stack: reports made from value
// changes, frames turned into characteristic writes, the checks before a
// write, and what the stack may get wrong (sizes, late events).
#include "GattFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace ffbtest::windows {
namespace {

using portix::Byte;
using portix::ErrorCode;

// Tests the GATT device over the simulated GATT stack. Each test gets an opened device from the
// fixture, then raises value changes or writes reports, and checks two records: what the stack
// recorded (writes, configuration writes, registrations, open handles) and what the traffic
// subscriber saw (reads, write announcements). The table-driven tests call SetUp and TearDown
// themselves for each case, so one case's writes and reads never reach the next. The last tests
// release the fixture's shared system_, bus_ and host_ to show that late or reentrant events touch
// nothing once their owners are gone.
class GattDeviceTest : public GattFixture {
protected:
    // The outcome of a write as its last error code.
    ErrorCode write(const std::shared_ptr<portix::GattDevice>& device, Bytes report,
                    bool blocking = false) {
        // Any outcome other than success or a PortixException propagates out of this helper; the
        // caught exception's status code becomes the result.
        auto written =
            device->write_async(std::move(report), blocking, portix::DeviceInterface::Primary);
        try {
            get_in_time(written);
            return ErrorCode::Success;
        } catch (const portix::PortixException& e) {
            return e.status().code;
        }
    }

    // Zero-fills or truncates to the 20-byte report size; e.g. {0x10,0xFF,9,8,7,6} becomes those
    // six bytes followed by fourteen zeros.
    static Bytes padded(Bytes bytes) {
        bytes.resize(20, 0);
        return bytes;
    }
};

TEST_F(GattDeviceTest, ValueChangesBecomeTwentyByteReports) {
    struct Case {
        Frames frames;
        Bytes data;
        Bytes report;
        unsigned length;
    };
    // Holds 1 to 19, one byte more than fits after a two-byte header in a 20-byte report.
    Bytes nineteen(19);
    for (std::size_t i = 0; i < nineteen.size(); ++i) {
        nineteen[i] = static_cast<Byte>(i + 1);
    }
    // The expected report for nineteen: header plus only its first 18 bytes, exactly 20, while the
    // reported length stays 21.
    Bytes cut = {0x11, 0xFF};
    cut.insert(cut.end(), nineteen.begin(), nineteen.begin() + 18);
    // In Vxp frames the report starts 0x10,0xFF for up to seven data bytes and 0x11,0xFF from
    // eight on, and the length is data plus two; Full frames prepend only 0x10, so three bytes
    // give length 4.
    const std::vector<Case> cases = {
        {Frames::Vxp, {0xA1, 0xB2, 0xC3}, padded({0x10, 0xFF, 0xA1, 0xB2, 0xC3}), 5},
        {Frames::Full, {0xA1, 0xB2, 0xC3}, padded({0x10, 0xA1, 0xB2, 0xC3}), 4},
        {Frames::Vxp, {1, 2, 3, 4, 5, 6, 7}, padded({0x10, 0xFF, 1, 2, 3, 4, 5, 6, 7}), 9},
        {Frames::Vxp, {1, 2, 3, 4, 5, 6, 7, 8}, padded({0x11, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8}), 10},
        {Frames::Vxp, nineteen, cut, 21},
        {Frames::Vxp, {}, padded({0x10, 0xFF}), 2},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fresh system, bus and device per case.
        SetUp();
        GattTraffic traffic;
        const auto& c = cases[i];
        auto device = opened(c.frames, traffic);
        ASSERT_NE(device, nullptr) << i;
        gatt().notify(kGattPath, c.data);
        ASSERT_TRUE(traffic.wait_for_reads(1)) << i;
        const auto read = traffic.reads()[0];
        EXPECT_EQ(read.report, c.report) << i;
        EXPECT_EQ(read.length, c.length) << i;
        // Releasing the device first means nothing from this case still holds the system when
        // TearDown runs.
        device.reset();
        TearDown();
    }
}

TEST_F(GattDeviceTest, FramesBecomeCharacteristicWrites) {
    struct Case {
        Frames frames;
        Bytes report;
        Bytes written;
        ULONG flags;
        Bytes announced; // what onWrite carries
    };
    // Traced: Vxp frames drop the 0x10,0xFF header and the trailing zeros, writing {0x05,0x1E};
    // Full frames drop only the first byte and zero-fill to 19.
    const Bytes seven = {0x10, 0xFF, 0x05, 0x1E, 0x00, 0x00, 0x00};
    Bytes full_written = {0xFF, 0x05, 0x1E};
    full_written.resize(19, 0);
    // No zeros to strip, so all 18 bytes after the header are written.
    Bytes twenty(20, 0x5A);
    twenty[0] = 0x11;
    twenty[1] = 0xFF;
    // The second and third cases bound the stripping: two trailing zeros still leave one {0x00},
    // while a bare header writes nothing. Only Full frames write with response, and their
    // announcement is the padded report.
    const std::vector<Case> cases = {
        {Frames::Vxp,
         seven,
         {0x05, 0x1E},
         platform::BLUETOOTH_GATT_FLAG_WRITE_WITHOUT_RESPONSE,
         seven},
        {Frames::Vxp,
         {0x10, 0xFF, 0x00, 0x00},
         {0x00},
         platform::BLUETOOTH_GATT_FLAG_WRITE_WITHOUT_RESPONSE,
         {0x10, 0xFF, 0x00, 0x00}},
        {Frames::Vxp,
         {0x10, 0xFF},
         {},
         platform::BLUETOOTH_GATT_FLAG_WRITE_WITHOUT_RESPONSE,
         {0x10, 0xFF}},
        {Frames::Vxp, twenty, Bytes(twenty.begin() + 2, twenty.end()),
         platform::BLUETOOTH_GATT_FLAG_WRITE_WITHOUT_RESPONSE, twenty},
        {Frames::Full, seven, full_written, platform::BLUETOOTH_GATT_FLAG_NONE, padded(seven)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SetUp();
        GattTraffic traffic;
        const auto& c = cases[i];
        auto device = opened(c.frames, traffic);
        ASSERT_NE(device, nullptr) << i;
        EXPECT_EQ(write(device, c.report), ErrorCode::Success) << i;
        const auto written = gatt().writes(kGattPath);
        ASSERT_EQ(written.size(), 1u) << i;
        EXPECT_EQ(written[0].data, c.written) << i;
        EXPECT_EQ(written[0].flags, c.flags) << i;
        const auto announced = traffic.writes();
        ASSERT_EQ(announced.size(), 1u) << i;
        EXPECT_EQ(announced[0].report, c.announced) << i;
        EXPECT_EQ(announced[0].code, ErrorCode::Success) << i;
        device.reset();
        TearDown();
    }
}

TEST_F(GattDeviceTest, WriteChecksFailWithTheirCodes) {
    auto device = opened();
    ASSERT_NE(device, nullptr);
    struct Case {
        Bytes report;
        bool blocking;
        ErrorCode code;
    };
    // One byte is too short, 21 is over the 20-byte report, and exactly 20 passes; the last case
    // waits for an answer while a Read subscriber is present.
    const std::vector<Case> cases = {
        {{0x10}, false, ErrorCode::WriteTooShort},
        {Bytes(21, 0x11), false, ErrorCode::WriteExceedsCollectionSize},
        {Bytes(20, 0x11), false, ErrorCode::Success},
        {{0x10, 0xFF, 0x00, 0x0A}, true, ErrorCode::Success},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write(device, c.report, c.blocking), c.code) << c.report.size();
        // Refused writes are announced too, each carrying its error code.
        ASSERT_FALSE(traffic_.writes().empty());
        EXPECT_EQ(traffic_.writes().back().code, c.code);
    }
    // Without a Read subscriber no value events are registered: a write
    // that waits for its answer is refused.
    traffic_.portix::Subscriber<portix::IIHardwareDevice::Read>::unsubscribe(device);
    // Reopening makes registration follow the subscribers present at open, now none, so
    // live_registrations drops to 0.
    device->close();
    ASSERT_TRUE(device->open());
    EXPECT_EQ(gatt().live_registrations(kGattPath), 0);
    EXPECT_EQ(write(device, {0x10, 0xFF, 0x00, 0x0A}, true),
              ErrorCode::CannotPerformWriteWithoutReadThreadRunning);
    EXPECT_EQ(write(device, {0x10, 0xFF, 0x00, 0x0A}, false), ErrorCode::Success);
}

TEST_F(GattDeviceTest, ConfigurationDescriptorsAreWrittenAgainAfterCloseAndPresenceCheck) {
    auto device = opened();
    ASSERT_NE(device, nullptr);
    // Two writes share one configuration write; the presence check makes the next write configure
    // again, and after close the reopening write configures a third time.
    EXPECT_EQ(write(device, {0x10, 0xFF, 0x00, 0x0A}), ErrorCode::Success);
    EXPECT_EQ(write(device, {0x10, 0xFF, 0x00, 0x0A}), ErrorCode::Success);
    EXPECT_EQ(gatt().configuration_writes(kGattPath).size(), 1u);
    EXPECT_TRUE(device->is_present());
    EXPECT_EQ(write(device, {0x10, 0xFF, 0x00, 0x0A}), ErrorCode::Success);
    EXPECT_EQ(gatt().configuration_writes(kGattPath).size(), 2u);
    device->close();
    // A write opens the device again.
    EXPECT_EQ(write(device, {0x10, 0xFF, 0x00, 0x0A}), ErrorCode::Success);
    EXPECT_EQ(gatt().configuration_writes(kGattPath), (std::vector<bool>{true, true, true}));
}

TEST_F(GattDeviceTest, FailedDescriptorWriteFailsTheWriteWithTheStacksResult) {
    auto device = opened();
    ASSERT_NE(device, nullptr);
    // The descriptor write fails before any characteristic write, so the report is neither written
    // nor announced; the HRESULT comes back as sys under Failure.
    gatt().fail_descriptor_writes(E_ACCESSDENIED);
    auto written =
        device->write_async({0x10, 0xFF, 0x00, 0x0A}, false, portix::DeviceInterface::Primary);
    try {
        get_in_time(written);
        FAIL() << "the write went through";
    } catch (const portix::PortixException& e) {
        EXPECT_EQ(e.status().code, ErrorCode::Failure);
        EXPECT_EQ(e.status().sys, static_cast<std::uint32_t>(E_ACCESSDENIED));
    }
    EXPECT_TRUE(traffic_.writes().empty());
    EXPECT_TRUE(gatt().writes(kGattPath).empty());
    // Clearing the failure is enough for the next write to go through on the same open device.
    gatt().fail_descriptor_writes(S_OK);
    EXPECT_EQ(write(device, {0x10, 0xFF, 0x00, 0x0A}), ErrorCode::Success);
}

TEST_F(GattDeviceTest, AbandonedWritesSwitchNotificationsOffAndFailEveryWrite) {
    // With this option set, every write ends as Abandoned, and the single configuration write
    // switches notifications off.
    host_->set_config_value(portix::ConfigItem::GattTransportDisabled, true);
    auto device = opened();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(write(device, {0x10, 0xFF, 0x00, 0x0A}), ErrorCode::Abandoned);
    EXPECT_EQ(write(device, {0x10, 0xFF, 0x00, 0x0A}), ErrorCode::Abandoned);
    EXPECT_EQ(gatt().configuration_writes(kGattPath), std::vector<bool>{false});
    EXPECT_TRUE(gatt().writes(kGattPath).empty());
    EXPECT_TRUE(traffic_.writes().empty());
}

TEST_F(GattDeviceTest, OpenFailuresCloseTheDeviceAndKeepTheirError) {
    // Neither VXP UUID: discovery fails.
    FakeGattApi::Script script = vxp_script(peer_);
    // Dropping the last service leaves vxp_script without the VXP characteristic.
    script.services.pop_back();
    system_->add_gatt_device(kGattPath, script);
    auto bus = gatt_bus();
    ASSERT_NE(bus, nullptr);
    // Listing registers the bus on the HID bus's window, which opening needs.
    EXPECT_TRUE(bus->devices().empty());
    // Built straight from the id rather than from a listing, so open alone does discovery; after
    // its failure the product id stays 0.
    auto device = std::make_shared<portix::GattDevice>(bus, bus_, system_, kGattId);
    EXPECT_FALSE(device->open());
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::Failure);
    EXPECT_EQ(gatt().open_handles(kGattPath), 0);
    EXPECT_EQ(device->product_id(), 0);

    // Value events cannot be registered for a Read subscriber.
    system_->add_gatt_device(kOtherGattPath, vxp_script(peer_));
    // The id is changed in two places to name the device added at kOtherGattPath; its product id
    // 0xB302 matches the swapped part.
    std::string other_id = kGattId;
    other_id.replace(other_id.find("b301"), 4, "b302");
    other_id.replace(other_id.find("c0ffee123456#8&1"), 16, "c0ffee654321#8&2");
    auto other = std::make_shared<portix::GattDevice>(bus, bus_, system_, other_id);
    traffic_.watch_reads(other);
    // A failed registration fails the open and leaves no handle or handle notification behind;
    // once registrations succeed, the same device opens.
    gatt().fail_event_registrations(E_FAIL);
    EXPECT_FALSE(other->open());
    EXPECT_EQ(gatt().open_handles(kOtherGattPath), 0);
    EXPECT_EQ(system_->handle_notifications().size(), 0u);
    gatt().fail_event_registrations(S_OK);
    EXPECT_TRUE(other->open());
    EXPECT_EQ(other->product_id(), 0xB302);
    EXPECT_EQ(gatt().live_registrations(kOtherGattPath), 1);

    // An empty id fails before any system call, with its own code.
    auto empty = std::make_shared<portix::GattDevice>(bus, bus_, system_, "");
    EXPECT_FALSE(empty->open());
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::DevicePathEmpty);
}

TEST_F(GattDeviceTest, ValueWhoseSizeExceedsItsRecordIsDropped) {
    auto device = opened();
    ASSERT_NE(device, nullptr);
    // Four bytes at the end of a page; the record claims a whole page more.
    gatt().notify_lying(kGattPath, {1, 2, 3, 4}, 4096);
    gatt().notify(kGattPath, {9, 8, 7, 6});
    ASSERT_TRUE(traffic_.wait_for_reads(1));
    // Waiting for the stack to go idle ensures the lying event was handled before reads are
    // counted.
    ASSERT_TRUE(gatt().wait_idle());
    const auto reads = traffic_.reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].report, padded({0x10, 0xFF, 9, 8, 7, 6}));
}

TEST_F(GattDeviceTest, EventsArrivingAfterTheDeviceAndItsBusAreGoneTouchNothing) {
    auto device = opened();
    ASSERT_NE(device, nullptr);
    gatt().notify(kGattPath, {1});
    ASSERT_TRUE(traffic_.wait_for_reads(1));
    ASSERT_TRUE(gatt().wait_idle());
    // The device goes while its registration is live, then the buses.
    device.reset();
    bus_.reset();
    // The registration ends with the device, yet notify_late still delivers events afterwards.
    EXPECT_EQ(gatt().live_registrations(kGattPath), 0);
    for (int i = 0; i < 20; ++i) {
        // Freed memory gets reused meanwhile.
        auto filler = std::make_shared<std::vector<Byte>>(sizeof(portix::GattDevice), 0xCD);
        gatt().notify_late(kGattPath, {2, 3, 4});
        // Each late event is fully handled before the next is raised, so all twenty find freed
        // memory already reused.
        ASSERT_TRUE(gatt().wait_idle());
    }
    EXPECT_EQ(traffic_.reads().size(), 1u);
}

// Runs a hook on the stack's thread at the first report it raises.
class FirstRead : public portix::Subscriber<portix::IIHardwareDevice::Read> {
public:
    explicit FirstRead(std::function<void()> hook) : hook_(std::move(hook)) {}
    void onRead(std::vector<portix::Byte>, unsigned, unsigned, portix::DeviceInterface) override {
        // Exchanging before the call clears hook_ first, so the hook runs at most once even if
        // onRead is entered again while it runs.
        if (auto hook = std::exchange(hook_, nullptr)) {
            hook();
        }
    }

private:
    std::function<void()> hook_; // the stack's thread only, once subscribed
};

TEST_F(GattDeviceTest, DeviceReleasedDuringItsOwnEventTakesTheSystemDownOnTheStacksThread) {
    auto device = opened();
    ASSERT_NE(device, nullptr);
    std::weak_ptr<FakeWin32System> system = system_;
    std::weak_ptr<portix::GattDevice> weak = device;
    // Everyone else lets go while the event is delivered: the device the
    // stack's thread holds for it is left as the last holder of the system,
    // whose GATT stack runs that very thread.
    std::promise<void> let_go;
    // Drops every strong reference the test holds, including the device, while the stack's thread
    // is inside the event.
    FirstRead release([&] {
        device.reset();
        bus_.reset();
        host_.reset();
        system_.reset();
        let_go.set_value();
    });
    // The device is subscribed to through its Producer base; the immediate executor runs onRead on
    // the stack's thread.
    release.subscribe(std::shared_ptr<portix::Producer<portix::IIHardwareDevice::Read>>(device),
                      portix::immediate_executor());
    gatt().notify(kGattPath, {1});
    ASSERT_EQ(let_go.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Teardown happens on the stack's thread after the hook returns, so the test polls for the
    // system's expiry for up to ten seconds.
    while (!system.expired() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(system.expired());
}

} // namespace
} // namespace ffbtest::windows
