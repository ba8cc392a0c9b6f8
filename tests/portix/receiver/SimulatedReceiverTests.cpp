// The simulated receiver that the receiver bus is tested against: what it
// answers and announces, byte for byte, so that a fault found by the bus tests
// is the bus's and not the simulation's.
#include "tests/sim/SimulatedReceiver.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ffbtest {
namespace {

// Exercises the simulated receiver by feeding it request frames and comparing the reports it
// produces, byte for byte, against expected vectors. `replies` flattens what a single received
// frame provokes into plain byte vectors, and `unsolicited` does the same for what the simulation
// queued on its own. Paired devices are set up with `wheel` and `add_paired_device` before any
// frame is sent. Most tests then send `kEnableNotifications`, because the receiver stays silent
// until that frame arrives. Slots, links, the lock and a pairing in progress all persist from one
// call to the next within a test.
std::vector<Bytes> replies(SimulatedReceiver& receiver, const Bytes& frame) {
    std::vector<Bytes> out;
    for (auto& report : receiver.receive(frame)) {
        out.push_back(std::move(report.bytes));
    }
    return out;
}

// Tests also call this just to throw queued reports away, as the second pairing does, so that the
// next comparison sees only reports queued afterwards.
std::vector<Bytes> unsolicited(SimulatedVxpDevice& device) {
    std::vector<Bytes> out;
    for (auto& report : device.take_unsolicited()) {
        out.push_back(std::move(report.bytes));
    }
    return out;
}

// Zero-pads a head to 20 bytes, the length every report starting with 0x11 has in these tests. For
// example, {0x11, 0xFF, 0x56} becomes those three bytes followed by seventeen zeros.
Bytes long_report(Bytes head) {
    head.resize(20, 0);
    return head;
}

// After this frame the receiver starts sending announcements and its other notifications; no test
// checks the frame's own reply.
const Bytes kEnableNotifications{0x10, 0xFF, 0x80, 0x00, 0x00, 0x01, 0x00};

// Type 2 and protocol 4 are fixed; only the product ID and the link state vary. The announcements
// below carry the product ID low byte first, so 0x1A02 shows up as 0x02, 0x1A.
SimulatedReceiver::PairedDevice wheel(std::uint16_t product_id, bool linked = true) {
    SimulatedReceiver::PairedDevice d;
    d.product_id = product_id;
    d.device_type = 2;
    d.protocol = 4;
    d.linked = linked;
    return d;
}

// The devices in slots 0 and 2 are announced under indices 0x01 and 0x03, the slot plus one. The
// byte after 0x04 is 0x02 for the linked wheel and 0x42 for the unlinked one, so bit 0x40 is the
// only difference between them.
TEST(SimulatedReceiver, AnnouncesItsDevicesBeforeAnsweringTheConnectionStateWrite) {
    SimulatedReceiver receiver(6);
    receiver.add_paired_device(0, wheel(0x1A02));
    receiver.add_paired_device(2, wheel(0x1A03, false));
    // Silent until the host asks for notifications.
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x80, 0x02, 0x02, 0x00, 0x00}),
              (std::vector<Bytes>{{0x10, 0xFF, 0x80, 0x02, 0x02, 0x00, 0x00}}));
    replies(receiver, kEnableNotifications);
    // The sixth byte of the answer, 0x02, counts both paired devices, linked or not.
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x81, 0x02, 0x00, 0x00, 0x00}),
              (std::vector<Bytes>{{0x10, 0xFF, 0x81, 0x02, 0x00, 0x02, 0x00}}));
    // The same write that was only echoed before now brings one announcement per device, in slot
    // order, ahead of its echo.
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x80, 0x02, 0x02, 0x00, 0x00}),
              (std::vector<Bytes>{{0x10, 0x01, 0x41, 0x04, 0x02, 0x02, 0x1A},
                                  {0x10, 0x03, 0x41, 0x04, 0x42, 0x03, 0x1A},
                                  {0x10, 0xFF, 0x80, 0x02, 0x02, 0x00, 0x00}}));
    // With one announcement lost, the reply is one announcement plus the echo: two reports instead
    // of three.
    receiver.lose_announcements(1);
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x80, 0x02, 0x02, 0x00, 0x00}).size(), 2u);
}

// Every change is queued for index 0x02, which is slot 1 plus one. A disconnect sets the 0x40 bit,
// a connect clears it again, and unpairing sends a 0x40 frame. The link loss between them queues
// nothing.
TEST(SimulatedReceiver, ReportsLinkChangesAndUnpairing) {
    SimulatedReceiver receiver(2);
    receiver.add_paired_device(1, wheel(0x1A02));
    replies(receiver, kEnableNotifications);
    receiver.disconnect(1);
    receiver.connect(1);
    receiver.link_loss(1); // silent
    receiver.unpair(1);
    EXPECT_EQ(unsolicited(receiver), (std::vector<Bytes>{{0x10, 0x02, 0x41, 0x04, 0x42, 0x02, 0x1A},
                                                         {0x10, 0x02, 0x41, 0x04, 0x02, 0x02, 0x1A},
                                                         {0x10, 0x02, 0x40, 0x02, 0, 0, 0}}));
    // Unpairing empties the slot as well as announcing it.
    EXPECT_FALSE(receiver.is_paired(1));
}

// Nothing sent before notifications are enabled is kept for later: the first drain is empty, and
// the three reports checked at the end come only from the second round.
TEST(SimulatedReceiver, SendsItsOtherNotificationsOnlyWhenAskedTo) {
    SimulatedReceiver receiver(2);
    receiver.dfu_control_timeout();
    receiver.request_pass_key_entry({1, 2, 3, 4, 5, 6}, 5);
    EXPECT_TRUE(unsolicited(receiver).empty());
    replies(receiver, kEnableNotifications);
    receiver.dfu_control_timeout();
    // The pass key is reported reversed, after the 5 given as the second argument: {1, 2, 3, 4, 5,
    // 6} with 5 gives 5, 6, 5, 4, 3, 2, 1.
    receiver.request_pass_key_entry({1, 2, 3, 4, 5, 6}, 5);
    // Another program's write of register 0x00 is answered to every host.
    receiver.overwrite_register_zero({0, 0, 0});
    EXPECT_EQ(unsolicited(receiver),
              (std::vector<Bytes>{long_report({0x11, 0xFF, 0x56}),
                                  long_report({0x11, 0xFF, 0x4E, 5, 6, 5, 4, 3, 2, 1}),
                                  {0x10, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00}}));
    // The overwrite changes the stored register too, not only the report.
    EXPECT_EQ(receiver.short_register(0x00), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

// The short 0xB2 write naming 0x02 removes the device announced as index 2, which sits in slot 1.
// The long 0xC1 write naming 0x02 removes the device announced as index 3, which sits in slot 2.
// The long write is answered with 0x82, 0xC1 and zeros.
TEST(SimulatedReceiver, UnpairsThroughItsRegisters) {
    SimulatedReceiver receiver(6);
    receiver.add_paired_device(1, wheel(0x1A02));
    receiver.add_paired_device(2, wheel(0x1A04));
    replies(receiver, kEnableNotifications);
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x80, 0xB2, 0x03, 0x02, 0x00}),
              (std::vector<Bytes>{{0x10, 0xFF, 0x80, 0xB2, 0x03, 0x02, 0x00},
                                  {0x10, 0x02, 0x40, 0x02, 0, 0, 0}}));
    EXPECT_EQ(
        replies(receiver, long_report({0x11, 0xFF, 0x82, 0xC1, 0x03, 0x02})),
        (std::vector<Bytes>{{0x10, 0xFF, 0x82, 0xC1, 0, 0, 0}, {0x10, 0x03, 0x40, 0x02, 0, 0, 0}}));
    // Nothing left there to unpair.
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x80, 0xB2, 0x03, 0x02, 0x00}),
              (std::vector<Bytes>{{0x10, 0xFF, 0x8F, 0x80, 0xB2, 0x08, 0x00}}));
}

// No notifications are enabled here, because record reads are answered regardless. The page byte
// 0x22 reads slot 2's pairing info, answered from its second byte on, and 0x42 reads the name,
// preceded by its length of 5. 0x21 reaches the empty slot 1 and is refused.
TEST(SimulatedReceiver, AnswersItsRecordPages) {
    SimulatedReceiver receiver(6);
    auto d = wheel(0x1A02);
    d.name = "Wheel";
    d.pairing_info = {0x00, 0x01, 0x02, 0x03};
    receiver.add_paired_device(2, d);
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x83, 0xB5, 0x22, 0x00, 0x00}),
              (std::vector<Bytes>{long_report({0x11, 0xFF, 0x83, 0xB5, 0x22, 0x01, 0x02, 0x03})}));
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x83, 0xB5, 0x42, 0x00, 0x00}),
              (std::vector<Bytes>{
                  long_report({0x11, 0xFF, 0x83, 0xB5, 0x42, 0x05, 'W', 'h', 'e', 'e', 'l'})}));
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x83, 0xB5, 0x21, 0x00, 0x00}),
              (std::vector<Bytes>{{0x10, 0xFF, 0x8F, 0x83, 0xB5, 0x08, 0x00}}));
}

// With the second constructor argument true, names come in parts. Part 1 carries the total length,
// 20, then 13 characters; part 2 carries the remaining 7.
TEST(SimulatedReceiver, AKindZeroReceiverGivesItsNamesInParts) {
    SimulatedReceiver receiver(6, true);
    auto d = wheel(0x1A02);
    d.name = "ABCDEFGHIJKLMNOPQRST"; // 20 characters
    receiver.add_paired_device(0, d);
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x83, 0xB5, 0x61, 0x01, 0x00}),
              (std::vector<Bytes>{
                  long_report({0x11, 0xFF, 0x83, 0xB5, 0x61, 0x01, 20,  'A', 'B', 'C',
                               'D',  'E',  'F',  'G',  'H',  'I',  'J', 'K', 'L', 'M'})}));
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x83, 0xB5, 0x61, 0x02, 0x00}),
              (std::vector<Bytes>{long_report(
                  {0x11, 0xFF, 0x83, 0xB5, 0x61, 0x02, 'N', 'O', 'P', 'Q', 'R', 'S', 'T'})}));
}

// Frames for index 0x02 reach the device in slot 1, and the index is rewritten both ways. The
// inner device sees 0xFF, while its answers and its notifications come back under 0x02.
TEST(SimulatedReceiver, CarriesThePairedDevicesFramesUnderTheirIndex) {
    SimulatedReceiver receiver(3);
    auto inner = std::make_shared<SimulatedVxpDevice>();
    auto d = wheel(0x1A02);
    d.device = inner;
    receiver.add_paired_device(1, d);

    const auto answer = replies(receiver, {0x10, 0x02, 0x00, 0x1C, 0x00, 0x01, 0x00});
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0][1], 0x02);
    EXPECT_EQ(answer[0][2], 0x00);
    ASSERT_EQ(inner->received_frames().size(), 1u);
    EXPECT_EQ(inner->received_frames()[0][1], 0xFF);

    inner->queue_notification(0x00, 1, {0x55});
    const auto reports = unsolicited(receiver);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][1], 0x02);

    // After a link loss, requests to the slot get a 0x8F frame with 0x04 instead of 0x08, and the
    // inner device's notifications are no longer passed on.
    receiver.link_loss(1);
    EXPECT_EQ(replies(receiver, {0x10, 0x02, 0x00, 0x1C, 0x00, 0x01, 0x00}),
              (std::vector<Bytes>{{0x10, 0x02, 0x8F, 0x00, 0x1C, 0x04, 0x00}}));
    inner->queue_notification(0x00, 1, {0x55});
    EXPECT_TRUE(unsolicited(receiver).empty());
    // Empty slots and indices beyond the slots are unknown devices.
    EXPECT_EQ(replies(receiver, {0x10, 0x01, 0x00, 0x1C, 0x00, 0x01, 0x00}),
              (std::vector<Bytes>{{0x10, 0x01, 0x8F, 0x00, 0x1C, 0x08, 0x00}}));
    // Index 4 lies past the three slots, so it gets the same 0x08 refusal as the empty slot 0.
    EXPECT_EQ(replies(receiver, {0x10, 0x04, 0x80, 0xF0, 0x01, 0x02, 0x03}),
              (std::vector<Bytes>{{0x10, 0x04, 0x8F, 0x80, 0xF0, 0x08, 0x00}}));
    // The receiver itself speaks no feature protocol.
    EXPECT_EQ(replies(receiver, {0x10, 0xFF, 0x00, 0x1C, 0x00, 0x00, 0x00}),
              (std::vector<Bytes>{{0x10, 0xFF, 0x8F, 0x00, 0x1C, 0x01, 0x00}}));
}

// A press before the 0xB2 write pairs nothing. After the write, the last reply is a 0x4A report
// with 0x01. The next press pairs into slot 0, queuing a 0x4A report with 0x00 and then an
// announcement for index 1.
TEST(SimulatedReceiver, PairsThroughTheLockAndThroughAPassKey) {
    SimulatedReceiver receiver(2);
    replies(receiver, kEnableNotifications);
    EXPECT_FALSE(receiver.press_connect(wheel(0x1A02)).has_value());
    const auto locked = replies(receiver, {0x10, 0xFF, 0x80, 0xB2, 0x01, 0x00, 0x00});
    ASSERT_FALSE(locked.empty());
    EXPECT_EQ(locked.back(), (Bytes{0x10, 0xFF, 0x4A, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(receiver.press_connect(wheel(0x1A02)), 0);
    EXPECT_EQ(unsolicited(receiver),
              (std::vector<Bytes>{{0x10, 0xFF, 0x4A, 0x00, 0x00, 0, 0},
                                  {0x10, 0x01, 0x41, 0x04, 0x02, 0x02, 0x1A}}));

    // Advertising queues a discovery report with the address reversed, then the name in parts:
    // part 1 holds the length 15 and 13 characters, and part 2 holds the final two.
    SimulatedReceiver::Advertisement ad;
    ad.address = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    ad.product_id = 0x1A04;
    ad.name = "Wireless Pedals"; // 15 characters: two name parts
    ad.pass_key = {'4', '2', '4', '2', '4', '2'};
    receiver.advertise(ad);
    const auto discovery = unsolicited(receiver);
    ASSERT_EQ(discovery.size(), 3u);
    EXPECT_EQ(discovery[0], long_report({0x11, 0xFF, 0x4F, 0x00, 0x01, 0x00, 0x04, 0x03, 0x04, 0x1A,
                                         0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x00, 0x00, 0x01}));
    EXPECT_EQ(discovery[1], long_report({0x11, 0xFF, 0x4F, 0x00, 0x01, 0x01, 15,  'W', 'i', 'r',
                                         'e',  'l',  'e',  's',  's',  ' ',  'P', 'e', 'd', 'a'}));
    EXPECT_EQ(discovery[2], long_report({0x11, 0xFF, 0x4F, 0x00, 0x01, 0x02, 'l', 's'}));

    // The pairing request names the address in the same reversed order. It is answered by an echo
    // and then a 0x4D report with the key length 6, the key and the address.
    const Bytes pair = long_report(
        {0x11, 0xFF, 0x82, 0xC1, 0x01, 0x00, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x01, 0x02});
    EXPECT_EQ(replies(receiver, pair),
              (std::vector<Bytes>{{0x10, 0xFF, 0x82, 0xC1, 0, 0, 0},
                                  long_report({0x11, 0xFF, 0x4D, 6, '4', '2', '4', '2', '4', '2',
                                               0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA})}));
    // A wrong key ends the pairing with a 0x54 report carrying 3 and 12, so even the right key is
    // refused afterwards.
    EXPECT_TRUE(receiver.enter_pass_key({'0', '0', '0', '0', '0', '0'}));
    EXPECT_EQ(unsolicited(receiver),
              (std::vector<Bytes>{
                  long_report({0x11, 0xFF, 0x54, 3, 12, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0})}));
    EXPECT_FALSE(receiver.enter_pass_key(ad.pass_key)); // that pairing has ended

    // A fresh request, whose reports are drained, starts over. The right key then gives a 0x54
    // report carrying 2, followed by an announcement for index 2.
    replies(receiver, pair);
    unsolicited(receiver);
    EXPECT_TRUE(receiver.enter_pass_key(ad.pass_key));
    EXPECT_EQ(unsolicited(receiver),
              (std::vector<Bytes>{
                  long_report({0x11, 0xFF, 0x54, 2, 0, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 2}),
                  {0x10, 0x02, 0x41, 0x04, 0x03, 0x04, 0x1A}}));
    // Slot 1 is the first one free after the wheel took slot 0.
    EXPECT_TRUE(receiver.is_linked(1));
}

} // namespace
} // namespace ffbtest
