// Writes and notifications of the runtime LE device: VXP frames out as
// 18-byte values of the VXP characteristic, notifications in as 20-byte
// reports, and the switching on of notifications.

#include "BluetoothLEDeviceFixture.hpp"
#include "tests/common/Eventually.hpp"

#include "tests/winrtsim/FakeBuffer.hpp"
#include "tests/winrtsim/FakeGattValueChangedEventArgs.hpp"
#include "tests/winrtsim/FakeShortDataReaderStatics.hpp"

#include "core/LastError.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ffbtest::Bytes;
using ffbtest::eventually;
using ffbtest::winrt::BluetoothLEDeviceTest;
using ffbtest::winrt::DeviceEventLog;
using ffbtest::winrt::failure_of;
using portix::ErrorCode;
using Status = platform::winrt::GattCommunicationStatus;
using Configuration = platform::winrt::GattClientCharacteristicConfigurationDescriptorValue;

using WinRTBluetoothDeviceTrafficTest = BluetoothLEDeviceTest;

// Takes the bytes by value and resizes them to length, padding with zeros, or cutting off the tail
// if they are longer. For example, {0x00, 0x01, 0x00, 0x01, 0x00} with length 18 becomes those
// five bytes followed by thirteen zeros.
Bytes with_zeros(Bytes bytes, std::size_t length) {
    bytes.resize(length, 0);
    return bytes;
}

// Root "get feature 0x0001" (FeatureSet), software id 1.
const Bytes kRootRequest{0x10, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00};

// Checks one request from three sides: the value written over the air, the frame the simulated
// device received, and the report the log got back from the notification.
TEST_F(WinRTBluetoothDeviceTrafficTest, VxpRequestIsAnsweredThroughANotificationByteForByte) {
    DeviceEventLog log;
    auto device = connected_device(log);

    // The second argument true asks for notifications, so the device switches them on before
    // writing. That is why exactly one Notify descriptor write is expected below.
    ASSERT_EQ(failure_of(device->write_async(kRootRequest, true, {})).first, ErrorCode::Success);
    // connect, write, read (the write event and the reply may come in either order)
    ASSERT_TRUE(log.wait_for(3));

    // Over the air: the frame without report id and device index, padded.
    EXPECT_EQ(peripheral->vxp->writes(),
              std::vector<Bytes>{with_zeros({0x00, 0x01, 0x00, 0x01, 0x00}, 18)});
    EXPECT_EQ(peripheral->vxp->descriptor_writes(),
              std::vector<Configuration>{Configuration::Notify});
    // The simulated device saw the request as it was meant.
    const auto frames = sim->received_frames();
    // The simulated device gets one 20-byte frame whose first byte is 0x11, while the request
    // began with 0x10.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], with_zeros({0x11, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00}, 20));

    // The notified value carries no header. Prepending 0x11 0xFF must give exactly 20 bytes, so
    // the peripheral notified 18 bytes.
    const auto notified = peripheral->channel().notified();
    ASSERT_EQ(notified.size(), 1u);
    Bytes expected_report{0x11, 0xFF};
    expected_report.insert(expected_report.end(), notified[0].begin(), notified[0].end());
    ASSERT_EQ(expected_report.size(), 20u);

    const auto texts = log.texts();
    const auto bytes = log.bytes();
    bool read_seen = false;
    bool write_seen = false;
    // Starts at 1 because entry 0 is the connect event. The read and the write may come in either
    // order, so each is found by its text, not by its position.
    for (std::size_t i = 1; i < texts.size(); ++i) {
        // The 20 in the text matches the report length: 18 notified bytes plus the 2 prepended
        // header bytes, as the notification test below checks with c.length + 2.
        if (texts[i] == "read 0 20 1") {
            read_seen = true;
            EXPECT_EQ(bytes[i], expected_report);
            // Guards the five-byte slice below, so a short report fails the test instead of
            // reading past its end.
            ASSERT_GE(bytes[i].size(), 5u);
            // The FeatureSet's index comes back in the reply.
            EXPECT_EQ(Bytes(bytes[i].begin(), bytes[i].begin() + 5),
                      (Bytes{0x11, 0xFF, 0x00, 0x01, 0x01}));
        } else if (texts[i] == "write 0 0") {
            write_seen = true;
            EXPECT_EQ(bytes[i], with_zeros({0x00, 0x01, 0x00, 0x01, 0x00}, 18));
        }
    }
    // Without these flags, a missing read or write event would leave the loop passing silently.
    EXPECT_TRUE(read_seen);
    EXPECT_TRUE(write_seen);
}

// Plain writes (second argument false) send each frame without its first two bytes, padded or cut
// to exactly 18 bytes.
TEST_F(WinRTBluetoothDeviceTrafficTest, FramesTravelWithoutReportIdAndDeviceIndexIn18Bytes) {
    struct Case {
        const char* what;
        Bytes frame;
        Bytes value;
    };
    // long_frame is 2 header bytes, then 0x05 0x21, then sixteen bytes 0xA0..0xAF, 20 bytes in
    // all. long_value is the last 18 of them, the payload.
    Bytes long_frame{0x11, 0xFF, 0x05, 0x21};
    Bytes long_value{0x05, 0x21};
    for (int p = 0; p < 16; ++p) {
        long_frame.push_back(static_cast<portix::Byte>(0xA0 + p));
        long_value.push_back(static_cast<portix::Byte>(0xA0 + p));
    }
    // Three extra bytes past a full frame. The case expects long_value again, so any payload
    // beyond 18 bytes is dropped.
    Bytes over_long = long_frame;
    over_long.insert(over_long.end(), {0xEE, 0xEE, 0xEE});
    // In the "header only" case there is no payload at all, so the value written is 18 zeros.
    const Case cases[] = {
        {"short",
         {0x10, 0xFF, 0x03, 0x1C, 0xAA, 0xBB, 0xCC},
         with_zeros({0x03, 0x1C, 0xAA, 0xBB, 0xCC}, 18)},
        {"long", long_frame, long_value},
        {"longer than a frame", over_long, long_value},
        {"header only", {0x10, 0xFF}, Bytes(18, 0)},
    };
    DeviceEventLog log;
    auto device = connected_device(log);
    // All cases share one device, so each case checks only the newest write, writes.back().
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(failure_of(device->write_async(c.frame, false, {})).first, ErrorCode::Success);
        const auto writes = peripheral->vxp->writes();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back(), c.value);
    }
    // Plain writes never switch notifications on.
    EXPECT_TRUE(peripheral->vxp->descriptor_writes().empty());
}

// The VXP characteristic of the wheel in range, as the device holds it.
portix::WinRTBluetoothDevice::CharacteristicPtr
characteristic_of(const ffbtest::winrt::FakeVxpPeripheral& wheel) {
    // Wraps the fake peripheral's raw characteristic pointer in the device's own pointer type, so
    // tests can hand it to enable_or_disable_notifications.
    return portix::WinRTBluetoothDevice::CharacteristicPtr(wheel.vxp.Get());
}

// Each notified value becomes a 20-byte report: report id, 0xFF, at most 18 value bytes, then zero
// padding. The logged length is always the value's own length plus 2. For example, a 40-byte value
// logs "read 0 42 1" while its report holds only bytes 1..18.
TEST_F(WinRTBluetoothDeviceTrafficTest, NotificationsBecome20ByteReportsWithTheirOwnLength) {
    struct Case {
        std::size_t length;
        portix::Byte report_id;
    };
    // Lengths up to 7 expect report id 0x10, and 8 and above expect 0x11. Length 18 fills the
    // report exactly, while 19 and 40 are cut.
    const Case cases[] = {{0, 0x10},  {4, 0x10},  {7, 0x10}, {8, 0x11},
                          {18, 0x11}, {19, 0x11}, {40, 0x11}};
    DeviceEventLog log;
    auto device = connected_device(log);
    // Notifications are switched on directly rather than through a write, so every later log entry
    // comes from a notification.
    ASSERT_EQ(
        failure_of(device->enable_or_disable_notifications(characteristic_of(*peripheral), true))
            .first,
        ErrorCode::Success);
    // events holds the current log size. Each notification must add exactly one entry, which
    // wait_for(++events) waits for.
    std::size_t events = log.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes value;
        for (std::size_t i = 0; i < c.length; ++i) {
            // The value bytes count up from 1, so any truncation or reordering shows up in the
            // compare.
            value.push_back(static_cast<portix::Byte>(i + 1));
        }
        ASSERT_TRUE(peripheral->vxp->notify(value));
        ASSERT_TRUE(log.wait_for(++events));
        Bytes expected{c.report_id, 0xFF};
        // Copies at most 18 value bytes after the two header bytes. The resize then pads shorter
        // values to 20, so length 0 gives the header followed by 18 zeros.
        expected.insert(expected.end(), value.begin(),
                        value.begin() +
                            static_cast<std::ptrdiff_t>(std::min<std::size_t>(c.length, 18)));
        expected.resize(20, 0);
        EXPECT_EQ(log.texts().back(), "read 0 " + std::to_string(c.length + 2) + " 1");
        EXPECT_EQ(log.bytes().back(), expected);
    }
}

// The length of a notified value comes from the stack: the copy is sized by
// what the data reader really holds, never by the claimed length alone.
TEST_F(WinRTBluetoothDeviceTrafficTest, NotificationIsReadAsFarAsItsReaderGoes) {
    DeviceEventLog log;
    auto device = connected_device(log);
    ASSERT_EQ(
        failure_of(device->enable_or_disable_notifications(characteristic_of(*peripheral), true))
            .first,
        ErrorCode::Success);
    // From here on, the data reader holds only 4 bytes of whatever is notified.
    runtime->set_data_reader_statics(
        ffbtest::winrt::make_fake<ffbtest::winrt::FakeShortDataReaderStatics>(4));
    // Ten bytes are notified but only four can be read. The report carries 1..4 with id 0x10, and
    // the logged length is 4 + 2 = 6.
    ASSERT_TRUE(peripheral->vxp->notify({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The two entries are the connect and this single read.
    ASSERT_TRUE(log.wait_for(2));
    EXPECT_EQ(log.texts()[1], "read 0 6 1");
    EXPECT_EQ(log.bytes()[1], with_zeros({0x10, 0xFF, 1, 2, 3, 4}, 20));
}

// Three writes that each ask for notifications lead to one Notify descriptor write and one
// registered handler. Switching off writes None once and removes the handler, and a second
// switch-off sends nothing more.
TEST_F(WinRTBluetoothDeviceTrafficTest, NotificationsAreSwitchedOnOnceAndOffAgain) {
    DeviceEventLog log;
    auto device = connected_device(log);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(failure_of(device->write_async(kRootRequest, true, {})).first,
                  ErrorCode::Success);
    }
    EXPECT_EQ(peripheral->vxp->descriptor_writes(),
              std::vector<Configuration>{Configuration::Notify});
    // A single handler shows that repeated requests do not register the value-changed handler
    // again.
    EXPECT_EQ(peripheral->vxp->handler_count(), 1u);

    ASSERT_EQ(
        failure_of(device->enable_or_disable_notifications(characteristic_of(*peripheral), false))
            .first,
        ErrorCode::Success);
    EXPECT_EQ(peripheral->vxp->descriptor_writes(),
              (std::vector<Configuration>{Configuration::Notify, Configuration::None}));
    EXPECT_EQ(peripheral->vxp->handler_count(), 0u);
    // Off already: nothing more is sent.
    ASSERT_EQ(
        failure_of(device->enable_or_disable_notifications(characteristic_of(*peripheral), false))
            .first,
        ErrorCode::Success);
    // The second switch-off still reports Success, yet the descriptor write count stays at 2.
    EXPECT_EQ(peripheral->vxp->descriptor_writes().size(), 2u);
}

// When the descriptor write is answered Unreachable, the write fails before any value goes out.
// The failure detail names the step that failed, and no handler is left behind.
TEST_F(WinRTBluetoothDeviceTrafficTest, RefusedNotificationsFailTheWriteAndNothingIsWritten) {
    DeviceEventLog log;
    auto device = connected_device(log);
    peripheral->vxp->set_descriptor_status(Status::Unreachable);
    const auto failure = failure_of(device->write_async(kRootRequest, true, {}));
    EXPECT_EQ(failure.first, ErrorCode::Failure);
    EXPECT_EQ(failure.second, "enable_or_disable_notifications");
    EXPECT_TRUE(peripheral->vxp->writes().empty());
    EXPECT_EQ(peripheral->vxp->handler_count(), 0u);
}

// The peripheral is added and the device opened, but no connection is made, unlike
// connected_device.
TEST_F(WinRTBluetoothDeviceTrafficTest, WritesNeedAConnectedDevice) {
    add_peripheral();
    auto device = make_device();
    ASSERT_TRUE(device->open());
    // Clears the last error, so the check below sees what this write set and not a leftover from
    // an earlier call.
    portix::set_last_error(ErrorCode::Success, nullptr, 0);
    const auto failure = failure_of(device->write_async(kRootRequest, true, {}));
    EXPECT_EQ(failure.first, ErrorCode::NotConnected);
    EXPECT_EQ(failure.second, "Not connected");
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::NotConnected);
    EXPECT_TRUE(peripheral->vxp->writes().empty());
}

// A write whose delivery status is Unreachable still completes with Success. The problem shows
// only in the logged write event.
TEST_F(WinRTBluetoothDeviceTrafficTest, UndeliveredWriteIsReportedButCompletes) {
    DeviceEventLog log;
    auto device = connected_device(log);
    peripheral->vxp->set_write_status(Status::Unreachable);
    EXPECT_EQ(failure_of(device->write_async(kRootRequest, false, {})).first, ErrorCode::Success);
    // The two entries are the connect and the write event.
    ASSERT_TRUE(log.wait_for(2));
    EXPECT_EQ(log.texts()[1], "write 40 0");
}

TEST_F(WinRTBluetoothDeviceTrafficTest, WriteWhoseOperationFailsFailsWithoutWriteEvent) {
    DeviceEventLog log;
    auto device = connected_device(log);
    // Holds the write operation pending, so the test can end it with a failure at a time it
    // chooses.
    peripheral->vxp->hold_writes(true);
    auto written = device->write_async(kRootRequest, false, {});
    // Waits until the write reaches the characteristic; fail_writes before that point would have
    // no operation to fail.
    ASSERT_TRUE(eventually([&] { return !peripheral->vxp->writes().empty(); }))
        << "the write was not issued";
    peripheral->vxp->fail_writes();
    const auto failure = failure_of(std::move(written));
    EXPECT_EQ(failure.first, ErrorCode::Failure);
    EXPECT_EQ(failure.second, "wait_results failed");
    // A failed operation logs no write event, so only the connect remains in the log.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"connect"});
}

TEST_F(WinRTBluetoothDeviceTrafficTest, CloseEndsWritesStillWaitingForTheirCompletion) {
    DeviceEventLog log;
    auto device = connected_device(log);
    // The write is held pending so that close runs while it is still waiting for its completion.
    peripheral->vxp->hold_writes(true);
    auto written = device->write_async(kRootRequest, false, {});
    ASSERT_TRUE(eventually([&] { return !peripheral->vxp->writes().empty(); }))
        << "the write was not issued";
    device->close();
    // The operation ends after the close: its completion finds the queue
    // stopped and reaches nothing.
    peripheral->vxp->release_writes();
    // The future ends with JobQueueStopped rather than a write result, and again no write event is
    // logged.
    EXPECT_EQ(failure_of(std::move(written)).first, ErrorCode::JobQueueStopped);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"connect"});
}

// The connection may go while the device agrees to notify: no handler is
// left on the dropped characteristic, and after the return notifications
// are switched on again.
TEST_F(WinRTBluetoothDeviceTrafficTest,
       ConnectionLostWhileNotificationsAreSwitchedOnLeavesNoHandler) {
    DeviceEventLog log;
    auto device = connected_device(log);
    // Holds the descriptor write, so the disconnect below lands while notifications are being
    // switched on.
    peripheral->vxp->hold_descriptor_writes(true);
    auto written = device->write_async(kRootRequest, true, {});
    peripheral->device->disconnect();
    peripheral->vxp->release_descriptor_writes();
    const auto failure = failure_of(std::move(written));
    // After the release, the device finds the characteristic gone and fails with WriteError
    // instead of writing.
    EXPECT_EQ(failure.first, ErrorCode::WriteError);
    EXPECT_EQ(failure.second, "No VXP characteristic");
    EXPECT_EQ(peripheral->vxp->handler_count(), 0u);
    EXPECT_TRUE(peripheral->vxp->writes().empty());

    // Descriptor writes now complete at once. Reconnecting and opening again must lead to a second
    // Notify write, proving notifications are switched on afresh.
    peripheral->vxp->hold_descriptor_writes(false);
    peripheral->device->connect();
    ASSERT_TRUE(log.wait_for(4)); // connect, fast disconnect, disconnect, connect
    ASSERT_TRUE(device->open());
    ASSERT_EQ(failure_of(device->write_async(kRootRequest, true, {})).first, ErrorCode::Success);
    EXPECT_EQ(peripheral->vxp->descriptor_writes(),
              (std::vector<Configuration>{Configuration::Notify, Configuration::Notify}));
    ASSERT_TRUE(log.wait_for(6)); // the write and its answer
}

// The runtime may deliver a notification through a handler it took before
// the device removed it: once the device is gone that reaches nobody.
TEST_F(WinRTBluetoothDeviceTrafficTest, NotificationDeliveredAfterTheDeviceIsGoneReachesNobody) {
    DeviceEventLog log;
    auto device = connected_device(log);
    ASSERT_EQ(failure_of(device->write_async(kRootRequest, true, {})).first, ErrorCode::Success);
    ASSERT_TRUE(log.wait_for(3));
    // Copies the registered handlers, as a runtime might hold one while the device drops its own.
    auto taken = peripheral->vxp->handlers();
    ASSERT_EQ(taken.size(), 1u);
    const std::size_t before = log.size();
    // The weak pointer proves the device object is really destroyed, not just released by this
    // test.
    std::weak_ptr<portix::WinRTBluetoothDevice> watch = device;
    device.reset();
    ASSERT_TRUE(watch.expired());

    auto args = ffbtest::winrt::make_fake<ffbtest::winrt::FakeGattValueChangedEventArgs>(
        ffbtest::winrt::make_buffer({0x00, 0x01, 0x02}));
    // The stale handler still answers S_OK, and the unchanged log size shows the three-byte value
    // reached no one.
    EXPECT_EQ(taken[0]->Invoke(peripheral->vxp.Get(), args.Get()), S_OK);
    EXPECT_EQ(log.size(), before);
}

} // namespace
