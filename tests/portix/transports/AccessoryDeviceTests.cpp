// An accessory as a transport device: its identity, writes that leave
// through the parent with its index, and its connect events.

#include "AccessoryHarness.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "tests/common/Eventually.hpp"

#include <gtest/gtest.h>

namespace ffbtest::transports {
namespace {

using portix::ErrorCode;

// The error code of a failed write future.
ErrorCode failure_of(portix::future<void> write) {
    // This returns the code of a PortixException thrown by the write, or Success when the write
    // completes. Other exceptions pass through.
    try {
        get_in_time(write);
    } catch (const portix::PortixException& e) {
        return e.status().code;
    }
    return ErrorCode::Success;
}

TEST_F(AccessoryBusTest, AccessoryAnswersForItsSlotOfTheParent) {
    announce(3, true);
    const auto a = accessory(3);
    ASSERT_NE(a, nullptr);
    // The id ends in the slot, and the accessory's single path equals its id.
    EXPECT_EQ(a->id(), "fake-device:3");
    EXPECT_EQ(a->paths(), (std::vector<std::string>{"fake-device:3"}));
    EXPECT_EQ(a->device_index(), 3);
    EXPECT_EQ(a->connection_type(), 5);
    EXPECT_EQ(a->protocol_family(), 1);
    EXPECT_EQ(a->report_lengths(), (std::map<int, int>{{1, 19}}));
    EXPECT_EQ(a->name(), "Accessory #3");
    EXPECT_EQ(a->bus().lock().get(), static_cast<portix::IHardwareBus*>(bus_.get()));
    EXPECT_TRUE(a->open());
    EXPECT_TRUE(a->is_present());
}

TEST_F(AccessoryBusTest, WritesLeaveThroughTheParentWithTheSlotAsIndex) {
    announce(3, true);
    const auto slot3 = accessory(3);
    ASSERT_NE(slot3, nullptr);
    EXPECT_EQ(failure_of(slot3->write_async({0x10, 0xFF, 0x05, 0x1A, 0x00, 0x00, 0x00}, false,
                                            portix::DeviceInterface::Primary)),
              ErrorCode::Success);
    // The frame went out with the accessory's 0xFF index byte replaced by slot 3.
    EXPECT_EQ(parent_->frames(), (std::vector<Bytes>{{0x10, 0x03, 0x05, 0x1A, 0x00, 0x00, 0x00}}));
}

TEST_F(AccessoryBusTest, WritesThatCannotLeaveFailWithTheirReason) {
    announce(3, true, false);
    announce(4, true);
    const auto disconnected = accessory(3);
    const auto connected = accessory(4);
    // A disconnected accessory refuses the write before anything reaches the parent and also
    // records the reason as the last error.
    EXPECT_EQ(failure_of(disconnected->write_async({0x10, 0xFF, 0x05}, false,
                                                   portix::DeviceInterface::Primary)),
              ErrorCode::NotConnected);
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::NotConnected);
    // A frame without a device index has no place for the slot.
    EXPECT_EQ(failure_of(connected->write_async({0x10}, false, portix::DeviceInterface::Primary)),
              ErrorCode::WriteTooShort);
    EXPECT_TRUE(parent_->frames().empty());

    // Dropping the bus detaches the accessory: writes fail with DeviceRemoved, the weak bus link
    // expires and there is no handle.
    bus_.reset();
    EXPECT_EQ(failure_of(connected->write_async({0x10, 0xFF, 0x05}, false,
                                                portix::DeviceInterface::Primary)),
              ErrorCode::DeviceRemoved);
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::DeviceRemoved);
    EXPECT_TRUE(connected->bus().expired());
    EXPECT_EQ(connected->handle(), nullptr);
    EXPECT_TRUE(parent_->frames().empty());
}

TEST_F(AccessoryBusTest, DisconnectRaisesFastDisconnectFirstAndLeavesItAbsentUntilAWrite) {
    announce(3, true);
    const auto a = accessory(3);
    EventRecorder heard;
    heard.listen_connects(a);
    heard.listen_fast(a);
    // Disconnect raises the fast event first, and presence is lost as well.
    a->onDisconnect();
    EXPECT_FALSE(a->is_connected());
    EXPECT_FALSE(a->is_present());
    a->onConnect();
    // A second onConnect is not filtered out: both raise connect events, and presence stays false.
    a->onConnect();
    EXPECT_TRUE(a->is_connected());
    EXPECT_FALSE(a->is_present());
    EXPECT_EQ(heard.kinds(),
              (std::vector<std::string>{"fast", "disconnect", "connect", "connect"}));
    // A completed write is what makes the accessory present again.
    get_in_time(a->write_async({0x10, 0xFF, 0x05}, false, portix::DeviceInterface::Primary));
    EXPECT_TRUE(a->is_present());
}

TEST_F(AccessoryBusTest, ReadsGetTheIndexOfADirectlyAttachedDevice) {
    announce(3, true);
    const auto a = accessory(3);
    EventRecorder heard;
    heard.listen_reads(a);
    // A read that carries the slot index reaches listeners with 0xFF in its place. A one-byte read
    // has no index byte and passes unchanged.
    a->onRead({0x11, 0x03, 0x05}, 0, 3, portix::DeviceInterface::Primary);
    a->onRead({0x11}, 0, 1, portix::DeviceInterface::Primary);
    EXPECT_EQ(heard.reads(), (std::vector<Bytes>{{0x11, 0xFF, 0x05}, {0x11}}));
}

} // namespace
} // namespace ffbtest::transports
