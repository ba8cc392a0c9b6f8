// The bytes every register command sends, its request kind and its match
// positions: one table, worked out by hand from the register map.
#include "tests/portix/receiver/CommandHarness.hpp"

#include "receiver/VXP10Command.hpp"
#include "tests/common/Eventually.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace ffbtest::receiver {
namespace {

using portix::VXP10Command;
using Device = std::shared_ptr<portix::IDevice>;

// Unless a row says otherwise, it expects cache mode 0, no match positions and a request that
// waits for its answer.
struct FrameCase {
    FrameCase(std::string name, std::function<void(Device)> call, std::vector<Bytes> frames,
              int kind = 0, std::vector<std::uint32_t> match_positions = {}, bool via_send = false)
        : name(std::move(name)), call(std::move(call)), frames(std::move(frames)), kind(kind),
          match_positions(std::move(match_positions)), via_send(via_send) {}

    std::string name;
    std::function<void(Device)> call;
    std::vector<Bytes> frames; // every frame sent, in order
    // This is compared with the first request's cache_mode, and only the two read_fc rows expect
    // 1.
    int kind;
    // This is compared with the first request's match positions: the three slot-page reads expect
    // {0} and every other row expects none.
    std::vector<std::uint32_t> match_positions;
    bool via_send; // written without waiting for an answer
};

// gtest prints parameters through this, so a failing row shows its name instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const FrameCase& c) {
    return out << c.name;
}

// Frames that start with 0x11 are compared at their full 20 bytes, so each row gives only the head
// and padded fills it out to that size.
Bytes long_frame(Bytes head) {
    return padded(std::move(head), 20);
}

std::vector<FrameCase> frame_cases() {
    const Bytes sixteen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Bytes twenty = sixteen;
    twenty.insert(twenty.end(), {17, 18, 19, 20});
    // This frame is built by hand: four head bytes plus sixteen data bytes already make 20. The f8
    // call gets all twenty data bytes and must drop bytes 17 to 20.
    Bytes long_f8{0x11, 0xFF, 0x82, 0xF8};
    long_f8.insert(long_f8.end(), sixteen.begin(), sixteen.end());
    // The six address groups go out last to first after the 01 00 head, so AA:BB:CC:DD:EE:FF
    // becomes FF EE DD CC BB AA, followed by the integer arguments 1 and 2.
    const Bytes arc_pair =
        long_frame({0x11, 0xFF, 0x82, 0xC1, 0x01, 0x00, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 1, 2});
    // In this table, byte 1 is 0xFF except in the f0 row, which names device 3. Byte 2 is 0x80 for
    // short sets, 0x81 or 0x83 for reads and 0x82 for long writes, and byte 3 is the register. The
    // strtol row reads each group as hex: 1FF keeps FF, " 0x2" gives 02, -1 gives FF, zz gives 00,
    // 10g stops at 10 and 7 gives 07. Reversed, that is 07 10 00 FF 02 FF, and the seventh group,
    // 99, is dropped.
    return {
        {"b2_1",
         [](Device d) { VXP10Command::set_register_b2_1(d); },
         {{0x10, 0xFF, 0x80, 0xB2, 0x01, 0x00, 0x00}}},
        {"b2_2",
         [](Device d) { VXP10Command::set_register_b2_2(d); },
         {{0x10, 0xFF, 0x80, 0xB2, 0x02, 0x00, 0x00}}},
        {"b2_7",
         [](Device d) { VXP10Command::set_register_b2_7(d); },
         {{0x10, 0xFF, 0x80, 0xB2, 0x07, 0x00, 0x00}}},
        {"unpair_device",
         [](Device d) { VXP10Command::unpair_device(d, 2); },
         {{0x10, 0xFF, 0x80, 0xB2, 0x03, 0x02, 0x00}}},
        {"read_b3",
         [](Device d) { VXP10Command::read_register_b3(d); },
         {{0x10, 0xFF, 0x83, 0xB3, 0x00, 0x00, 0x00}}},
        {"read_c0",
         [](Device d) {
             // read_register_c0 needs somewhere to write its result, but only the frame it sends
             // is checked.
             std::uint32_t out = 0;
             VXP10Command::read_register_c0(d, &out);
         },
         {{0x10, 0xFF, 0x81, 0xC0, 0x00, 0x00, 0x00}}},
        {"set_c0",
         [](Device d) { VXP10Command::set_register_c0(d, 5, 6); },
         {{0x10, 0xFF, 0x80, 0xC0, 0x05, 0x06, 0x00}}},
        {"ble_arc_pair upper case",
         [](Device d) { VXP10Command::ble_arc_pair(d, "AA:BB:CC:DD:EE:FF", 1, 2); },
         {arc_pair}},
        {"ble_arc_pair lower case",
         [](Device d) { VXP10Command::ble_arc_pair(d, "aa:bb:cc:dd:ee:ff", 1, 2); },
         {arc_pair}},
        {"ble_arc_pair strtol groups and a seventh group",
         [](Device d) { VXP10Command::ble_arc_pair(d, "1FF: 0x2:-1:zz:10g:7:99", 0, 0); },
         {long_frame({0x11, 0xFF, 0x82, 0xC1, 0x01, 0x00, 0x07, 0x10, 0x00, 0xFF, 0x02, 0xFF})}},
        {"ble_arc_command_2",
         [](Device d) { VXP10Command::ble_arc_command_2(d); },
         {long_frame({0x11, 0xFF, 0x82, 0xC1, 0x02})}},
        {"ble_arc_unpair_device",
         [](Device d) { VXP10Command::ble_arc_unpair_device(d, 3); },
         {long_frame({0x11, 0xFF, 0x82, 0xC1, 0x03, 0x03})}},
        {"f0 to a device index",
         [](Device d) { VXP10Command::set_device_register_f0(d, 3, 1, 2, 4); },
         {{0x10, 0x03, 0x80, 0xF0, 0x01, 0x02, 0x04}}},
        {"f7 with three bytes",
         [](Device d) {
             // The three bytes follow register F7 directly, and the other thirteen bytes are
             // padding.
             Byte out = 0;
             VXP10Command::set_long_register_f7(d, {7, 8, 9}, &out);
         },
         {long_frame({0x11, 0xFF, 0x82, 0xF7, 7, 8, 9})}},
        {"f8 with twenty bytes sends sixteen",
         [twenty](Device d) {
             // twenty is captured by value, so the lambda still owns it when the test runs after
             // frame_cases has returned.
             Byte out = 0;
             VXP10Command::set_long_register_f8(d, twenty, &out);
         },
         {long_f8}},
        {"read_f9",
         [](Device d) {
             Byte a = 0, b = 0, c = 0;
             VXP10Command::read_register_f9(d, &a, &b, &c);
         },
         {{0x10, 0xFF, 0x81, 0xF9, 0x00, 0x00, 0x00}}},
        {"set_f9",
         [](Device d) { VXP10Command::set_register_f9(d, 5); },
         {{0x10, 0xFF, 0x80, 0xF9, 0x05, 0x00, 0x00}}},
        {"set_fa",
         [](Device d) { VXP10Command::set_register_fa(d, 6); },
         {{0x10, 0xFF, 0x80, 0xFA, 0x06, 0x00, 0x00}}},
        {"read_fc",
         [](Device d) {
             // All three outputs are null. The row checks only the frame and that the request uses
             // cache mode 1, the same as the async form below.
             VXP10Command::read_software_extra_information(d, nullptr, nullptr, nullptr);
         },
         {{0x10, 0xFF, 0x83, 0xFC, 0x00, 0x00, 0x00}},
         1},
        {"read_fc async",
         [](Device d) { get_in_time(VXP10Command::read_software_extra_information_async(d, 1)); },
         {{0x10, 0xFF, 0x83, 0xFC, 0x00, 0x00, 0x00}},
         1},
        {"read connection state",
         [](Device d) { get_in_time(VXP10Command::read_receiver_connection_state(d)); },
         {{0x10, 0xFF, 0x81, 0x02, 0x00, 0x00, 0x00}}},
        {"set connection state 1",
         [](Device d) { get_in_time(VXP10Command::set_receiver_connection_state(d, 1)); },
         {{0x10, 0xFF, 0x80, 0x02, 0x02, 0x00, 0x00}}},
        {"set connection state 0x81 keeps the low bits of twice the value",
         [](Device d) { get_in_time(VXP10Command::set_receiver_connection_state(d, 0x81)); },
         {{0x10, 0xFF, 0x80, 0x02, 0x02, 0x00, 0x00}}},
        {"pairing info of slot 2",
         [](Device d) { get_in_time(VXP10Command::read_pairing_info(d, 2)); },
         {{0x10, 0xFF, 0x83, 0xB5, 0x22, 0x00, 0x00}},
         0,
         {0}},
        {"name of slot 2",
         [](Device d) { get_in_time(VXP10Command::read_receiver_paired_device_name(d, 2, 0)); },
         {{0x10, 0xFF, 0x83, 0xB5, 0x42, 0x00, 0x00}},
         0,
         {0}},
        {"arc pairing info of slot 1",
         [](Device d) { get_in_time(VXP10Command::ble_arc_read_pairing_info(d, 1)); },
         {{0x10, 0xFF, 0x83, 0xB5, 0x52, 0x00, 0x00}},
         0,
         {0}},
        {"read dfu control",
         [](Device d) { get_in_time(VXP10Command::read_dfu_control(d)); },
         {{0x10, 0xFF, 0x83, 0xF5, 0x00, 0x00, 0x00}}},
        {"set dfu control with five extra bytes sends three",
         [](Device d) {
             // Five control bytes are offered but only three go out, after 01 and three zero
             // bytes. This is the only row that expects the write to go through send without
             // waiting for an answer.
             get_in_time(VXP10Command::set_dfu_control(d, 1, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
         },
         {long_frame({0x11, 0xFF, 0x82, 0xF5, 0x01, 0x00, 0x00, 0x00, 0xA1, 0xA2, 0xA3})},
         0,
         {},
         true},
        {"firmware info page 2",
         [](Device d) { get_in_time(VXP10Command::read_receiver_firmware_info(d, 2)); },
         {{0x10, 0xFF, 0x83, 0xF4, 0x02, 0x00, 0x00}}},
        {"read fb",
         [](Device d) { get_in_time(VXP10Command::read_register_fb_async(d)); },
         {{0x10, 0xFF, 0x83, 0xFB, 0x00, 0x00, 0x00}}},
        {"bit operation reads then writes the changed bits",
         [](Device d) {
             // After the register come three OR masks and then three clear masks. Only OR 0x01 on
             // the middle byte is asked for here, so the expected read (0x81) is followed by a
             // write (0x80) of 00 01 00.
             get_in_time(
                 VXP10Command::short_register_bit_operation_async(d, 0x00, 0, 0x01, 0, 0, 0, 0));
         },
         {{0x10, 0xFF, 0x81, 0x00, 0x00, 0x00, 0x00}, {0x10, 0xFF, 0x80, 0x00, 0x00, 0x01, 0x00}}},
    };
}

class FrameTable : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTable, SendsTheRegisterFrame) {
    const FrameCase& c = GetParam();
    auto device = CommandDevice::create();
    c.call(device);
    const auto requests = device->requests();
    // This stops the row when the request count differs, which also keeps requests[0] below valid,
    // because every row expects at least one frame.
    ASSERT_EQ(requests.size(), c.frames.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].frame, c.frames[i]) << "frame " << i;
        // Every row expects its requests to carry no check and to run at priority 0.
        EXPECT_FALSE(requests[i].has_check) << "frame " << i;
        EXPECT_EQ(requests[i].priority, 0) << "frame " << i;
        EXPECT_EQ(requests[i].via_send_async, c.via_send) << "frame " << i;
    }
    // Cache mode and match positions are checked on the first request only, so the write in the
    // bit-operation row is not held to them.
    EXPECT_EQ(requests[0].cache_mode, c.kind);
    EXPECT_EQ(requests[0].match_positions, c.match_positions);
}

// Test names may hold only letters, digits and underscores, so "f0 to a device index" becomes
// f0_to_a_device_index.
INSTANTIATE_TEST_SUITE_P(VXP10Command, FrameTable, ::testing::ValuesIn(frame_cases()),
                         [](const auto& info) {
                             std::string name;
                             for (const char ch : info.param.name) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(VXP10CommandFrames, BitOperationSendsNothingWhenTheBitsAreThere) {
    auto device = CommandDevice::create();
    // Every request gets an answer whose middle data byte is 0x09, which already holds the 0x01
    // that the call asks to set.
    device->set_responder([](const RecordedRequest&) {
        return FakeOutcome::frame({0x10, 0xFF, 0x81, 0x00, 0x00, 0x09, 0x00});
    });
    EXPECT_EQ(code_of(VXP10Command::short_register_bit_operation_async(device, 0x00, 0, 0x01, 0, 0,
                                                                       0, 0)),
              ErrorCode::Success);
    // Only the read went out: with no bit to change, no write follows, and the call still reports
    // Success.
    EXPECT_EQ(device->frames().size(), 1u);
}

TEST(VXP10CommandFrames, BitOperationClearsAndSetsOnlyItsBitsOfAFittedAnswer) {
    // A 20-byte answer is cut to the register's three bytes before the bits
    // are applied; bytes beyond it never reach the write.
    auto device = CommandDevice::create();
    device->set_responder([](const RecordedRequest& r) {
        // Only the read has 0x81 at byte 2. The write that follows is answered with sixteen zero
        // bytes.
        if (r.frame[2] == 0x81) {
            return FakeOutcome::frame(
                padded({0x11, 0xFF, 0x81, 0x00, 0xF0, 0x0F, 0x88, 0x77, 0x66}, 20));
        }
        return FakeOutcome::payload(Bytes(16, 0));
    });
    // OR masks 01 00 00 and clear masks 00 08 80, applied to the answer's F0 0F 88, give F0|01 =
    // F1, 0F&~08 = 07 and 88&~80 = 08, the bytes of the write below.
    get_in_time(VXP10Command::short_register_bit_operation_async(device, 0x00, 0x01, 0x00, 0x00,
                                                                 0x00, 0x08, 0x80));
    const auto frames = device->frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], (Bytes{0x10, 0xFF, 0x80, 0x00, 0xF1, 0x07, 0x08}));
}

TEST(VXP10CommandFrames, NameOnAKindZeroReceiverAsksForPartOneFirst) {
    auto device = CommandDevice::create(true);
    // Name part 1 announces no length: the name is empty and no further part is read.
    get_in_time(VXP10Command::read_receiver_paired_device_name(device, 2, 0));
    const auto requests = device->requests();
    ASSERT_EQ(requests.size(), 1u);
    // On this receiver the name of slot 2 is asked for with page 0x63 and part 01, where the table
    // row for the default device sends page 0x42.
    EXPECT_EQ(requests[0].frame, (Bytes{0x10, 0xFF, 0x83, 0xB5, 0x63, 0x01, 0x00}));
    EXPECT_EQ(requests[0].match_positions, (std::vector<std::uint32_t>{0}));
}

TEST(VXP10CommandFrames, NothingIsSentForASlotBeyondThePages) {
    // Slot 0x20 would read page 0x40, the name of slot 0.
    auto device = CommandDevice::create();
    // The table reads slot 2's pairing info on page 0x22, so pairing info stops below slot 0x20.
    // Names and arc info refuse slot 0x10.
    EXPECT_EQ(code_of(VXP10Command::read_pairing_info(device, 0x20)),
              ErrorCode::Vxp10InvalidParamValue);
    EXPECT_EQ(code_of(VXP10Command::read_receiver_paired_device_name(device, 0x10, 0)),
              ErrorCode::Vxp10InvalidParamValue);
    EXPECT_EQ(code_of(VXP10Command::ble_arc_read_pairing_info(device, 0x10)),
              ErrorCode::Vxp10InvalidParamValue);
    // Each refusal happens before anything is written.
    EXPECT_TRUE(device->frames().empty());
}

TEST(VXP10CommandFrames, AnAddressOfFewerThanSixGroupsIsNotSent) {
    auto device = CommandDevice::create();
    // Five groups fall short of the six address bytes, so the call returns false, leaves its
    // reason in the last error and writes no frame.
    EXPECT_FALSE(VXP10Command::ble_arc_pair(device, "AA:BB:CC:DD:EE", 0, 0));
    EXPECT_EQ(last_code(), ErrorCode::Vxp10InvalidParamValue);
    EXPECT_TRUE(device->frames().empty());
}

} // namespace
} // namespace ffbtest::receiver
