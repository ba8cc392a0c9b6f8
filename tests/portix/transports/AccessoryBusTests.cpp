// The accessory bus: announcements become plug and unplug events, the
// parent's traffic is sorted to the accessories by device index, and the
// manager's return to active asks the features to announce again.

#include "AccessoryHarness.hpp"

#include "core/LastError.hpp"
#include "tests/common/Eventually.hpp"
#include "transports/Arbalest0003SubdevicePlain.hpp"

#include <gtest/gtest.h>

namespace ffbtest::transports {
namespace {

using portix::ErrorCode;

// A first announcement of slot 3 must give exactly one plug event, for an accessory that carries
// device index 3 and is the bus's only device.
TEST_F(AccessoryBusTest, NewSlotPlugsOneAccessoryThatTheBusLists) {
    announce(3, true);
    const auto events = plugs_.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "plug");
    EXPECT_EQ(events[0].device->device_index(), 3);
    ASSERT_EQ(bus_->devices().size(), 1u);
    EXPECT_EQ(bus_->devices()[0], events[0].device);
    EXPECT_TRUE(bus_->subdevice_connected(3));
    // Connection is asked per slot, so slot 4, which was never announced, answers false.
    EXPECT_FALSE(bus_->subdevice_connected(4));
}

TEST_F(AccessoryBusTest, SameIdentityReconnectsWithoutPlugEvents) {
    announce(3, true);
    plugs_.take();
    const auto first = accessory(3);
    EventRecorder heard;
    heard.listen_connects(first);
    heard.listen_fast(first);

    // Announcing the same slot again with the third argument false disconnects the existing
    // accessory instead of replacing it: no plug events, same object.
    announce(3, true, false);
    EXPECT_TRUE(plugs_.take().empty());
    EXPECT_EQ(accessory(3), first);
    EXPECT_FALSE(bus_->subdevice_connected(3));
    announce(3, true, true);
    EXPECT_TRUE(plugs_.take().empty());
    EXPECT_TRUE(bus_->subdevice_connected(3));
    // The disconnect shows up as a fast event before the regular one, and the later reconnect adds
    // one connect.
    EXPECT_EQ(heard.kinds(), (std::vector<std::string>{"fast", "disconnect", "connect"}));
}

// Each row announces slot 3 on a bus that holds the accessory of the
// fixture's first announcement (report size 20) or nothing.
struct Announcement {
    const char* name;
    // This says whether slot 3 is first announced with the fixture's defaults, before the row's
    // own announcement.
    bool occupied;
    bool present;
    // For kind 1 rows this size is also the MTU that the last two rows test.
    int report_size;
    // The table uses kinds 0 and 1 and the unknown kind 2.
    int kind;
    std::vector<std::string> events;
    bool slot_filled_after;

    // gtest prints a row by its name in failure messages.
    friend void PrintTo(const Announcement& a, std::ostream* os) { *os << a.name; }
};

class AnnouncementTable : public AccessoryBusTest,
                          public ::testing::WithParamInterface<Announcement> {};

TEST_P(AnnouncementTable, ChangesTheSlotAsAnnounced) {
    const auto& row = GetParam();
    if (row.occupied) {
        announce(3, true);
        plugs_.take();
    }
    // This is null when the slot was empty. It is kept to check that an unplug concerns the
    // accessory that was there.
    const auto old = accessory(3);
    announce(3, row.present, true, row.report_size, row.kind);
    std::vector<std::string> kinds;
    const auto events = plugs_.take();
    for (const auto& e : events) {
        kinds.push_back(e.what);
    }
    EXPECT_EQ(kinds, row.events);
    if (!events.empty() && events[0].what == "unplug") {
        EXPECT_EQ(events[0].device, old);
    }
    EXPECT_EQ(accessory(3) != nullptr, row.slot_filled_after);
}

// A changed report size replaces the accessory with an unplug and then a plug. An unknown kind
// only removes it, and a kind 1 announcement with a size below 2 creates nothing.
INSTANTIATE_TEST_SUITE_P(
    Slots, AnnouncementTable,
    ::testing::Values(Announcement{"EmptyAbsent", false, false, 20, 0, {}, false},
                      Announcement{"OccupiedAbsent", true, false, 20, 0, {"unplug"}, false},
                      Announcement{"OtherReportSize", true, true, 32, 0, {"unplug", "plug"}, true},
                      Announcement{
                          "UnknownKindReplacesWithNothing", true, true, 32, 2, {"unplug"}, false},
                      Announcement{"BridgeKindOnEmptySlot", false, true, 20, 1, {"plug"}, true},
                      // A bridge MTU of 1 leaves no room for a packet's control byte and data.
                      Announcement{"BridgeMtuTooSmall", false, true, 1, 1, {}, false},
                      Announcement{"BridgeMtuZero", false, true, 0, 1, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Slots are device indexes on the parent; the bridge has sixteen.
TEST_F(AccessoryBusTest, SlotsOutsideTheirRangeAreRefused) {
    struct Row {
        int slot;
        int kind;
    };
    // Kind 1 slots stop at 15 and kind 0 slots at 254. So -1, 16 for kind 1, and 255 or 256 for
    // kind 0 are all refused, with no plug event and no device.
    for (const Row row : {Row{16, 1}, Row{-1, 1}, Row{-1, 0}, Row{255, 0}, Row{256, 0}}) {
        SCOPED_TRACE(testing::Message() << "slot " << row.slot << " kind " << row.kind);
        bus_->set_subdevice_present(row.slot, true, true, 0x1A0E, "Accessory", 20, row.kind);
        EXPECT_TRUE(plugs_.take().empty());
        EXPECT_TRUE(bus_->devices().empty());
    }
    // The top slot of each kind is accepted, and a kind 1 slot yields an
    // Arbalest0003SubdevicePlain.
    bus_->set_subdevice_present(15, true, true, 0x1A0E, "Accessory #15", 20, 1);
    EXPECT_NE(std::dynamic_pointer_cast<portix::Arbalest0003SubdevicePlain>(accessory(15)),
              nullptr);
    bus_->set_subdevice_present(254, true, true, 0x1A0E, "Accessory #254", 20, 0);
    EXPECT_EQ(bus_->devices().size(), 2u);
}

TEST_F(AccessoryBusTest, ParentGoneMakesNoAccessory) {
    // Without a parent, an announcement makes no accessory and the bus has no receiver device to
    // give.
    parent_.reset();
    announce(3, true);
    EXPECT_TRUE(plugs_.take().empty());
    EXPECT_EQ(bus_->receiver_device(), nullptr);
}

TEST_F(AccessoryBusTest, ParentReportsReachTheAccessoryOfTheirIndex) {
    announce(3, true, false);
    announce(4, true);
    const auto slot3 = accessory(3);
    const auto slot4 = accessory(4);
    ASSERT_NE(slot3, nullptr);
    ASSERT_NE(slot4, nullptr);
    EventRecorder three, four;
    three.listen_all(slot3);
    four.listen_reads(slot4);

    // Byte 1 names the target slot. Slot 3 was announced disconnected, so this reply tests whether
    // a report alone connects it.
    parent_report({0x11, 0x03, 0x8F, 0x01, 0x02, 0x03, 0x04});
    // An error reply does not show that the accessory is there.
    EXPECT_FALSE(slot3->is_connected());
    parent_report({0x11, 0x03, 0x05, 0x1A, 0x00, 0x00, 0x00});
    EXPECT_TRUE(slot3->is_connected());

    // Both reports arrive with the index rewritten to 0xFF, and the connect event comes only after
    // the second read.
    EXPECT_EQ(three.reads(), (std::vector<Bytes>{{0x11, 0xFF, 0x8F, 0x01, 0x02, 0x03, 0x04},
                                                 {0x11, 0xFF, 0x05, 0x1A, 0x00, 0x00, 0x00}}));
    EXPECT_EQ(three.kinds(), (std::vector<std::string>{"read", "read", "connect"}));
    EXPECT_TRUE(four.reads().empty());
}

TEST_F(AccessoryBusTest, ParentReportsWithoutAnAccessoryAreIgnored) {
    announce(3, true);
    EventRecorder heard;
    heard.listen_reads(accessory(3));
    // These are ignored in turn: a six-byte report for slot 3, indexes 0 and 0xFF, slot 7 that
    // holds no accessory, and an empty report.
    for (const Bytes& report : {Bytes{0x11, 0x03, 0x05, 0x1A, 0x00, 0x00},
                                Bytes{0x11, 0x00, 0x05, 0x1A, 0x00, 0x00, 0x00},
                                Bytes{0x11, 0xFF, 0x05, 0x1A, 0x00, 0x00, 0x00},
                                Bytes{0x11, 0x07, 0x05, 0x1A, 0x00, 0x00, 0x00}, Bytes{}}) {
        parent_report(report);
    }
    EXPECT_TRUE(heard.reads().empty());
}

TEST_F(AccessoryBusTest, WriteOutcomesReachAnAccessoryOnceItListens) {
    announce(3, true);
    const Bytes frame{0x10, 0x03, 0x05, 0x1A, 0x00, 0x00, 0x00};
    // This outcome is reported before anyone listens, so it must not appear below.
    parent_write_outcome(frame, ErrorCode::Success);
    EventRecorder heard;
    heard.listen_writes(accessory(3));
    parent_write_outcome(frame, ErrorCode::WriteError);
    // This outcome belongs to slot 4, which holds no accessory.
    parent_write_outcome({0x10, 0x04, 0x05, 0x1A, 0x00, 0x00, 0x00}, ErrorCode::Success);
    const auto events = heard.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "write");
    EXPECT_EQ(events[0].report, frame);
    // The length field carries the write outcome's error code, not a byte count.
    EXPECT_EQ(events[0].length, unsigned(ErrorCode::WriteError));
    EXPECT_EQ(events[0].value, 7u);
}

TEST_F(AccessoryBusTest, ReturnToActiveAsksForAnnouncementsAgain) {
    ReenumerateCounter counter;
    counter.subscribe(bus_, portix::immediate_executor());
    // Only a change to active counts: the first true and the true after a false make 2, while a
    // repeated true and every false add nothing.
    for (bool active : {true, true, false, true, false, false}) {
        bus_->onActiveChanged(active);
    }
    EXPECT_EQ(counter.count.load(), 2);
}

TEST_F(AccessoryBusTest, ListsAnswerWithTheirReasons) {
    portix::set_last_error_code(ErrorCode::Failure);
    // An empty list is still a success and overwrites the Failure set just before.
    EXPECT_TRUE(bus_->devices().empty());
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::Success);
    // Made without a manager: as when the manager is gone.
    EXPECT_TRUE(bus_->paired_devices().empty());
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::ShuttingDown);
}

TEST_F(AccessoryBusTest, ReceiverQuestionsGetHarmlessAnswers) {
    portix::IReceiver& receiver = *bus_;
    EXPECT_EQ(receiver.receiver_kind(), 3);
    EXPECT_EQ(receiver.pairing_slot_count(), 0);
    EXPECT_FALSE(receiver.is_lock_open());
    EXPECT_TRUE(receiver.set_register_f9(1));
    EXPECT_EQ(receiver.receiver_device(), parent_);
    const auto dfu = get_in_time(receiver.read_dfu_control());
    EXPECT_FALSE(dfu.control);
    EXPECT_EQ(dfu.byte6, 30u);
    EXPECT_EQ(dfu.byte7, 1u);
    EXPECT_TRUE(get_in_time(receiver.read_register_fb_async()).empty());
}

} // namespace
} // namespace ffbtest::transports
