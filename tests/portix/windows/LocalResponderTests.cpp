/*
 * Drives LocalResponder::take with packets built by packet() and checks each answer byte by byte.
 * The cases are single packets, a message split over two packets, acknowledgements and silent
 * packets, a long request, a large table answer, state kept between requests, and a checksum
 * bounded by the request. Each test makes its own responder, so only StoredBytesAndSwitchesPersist
 * depends on earlier calls.
 */
#include "Windows/hid/LocalResponder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<portix::Byte>;

// One packet: report id, device index 0xFF, feature index, function in the
// high nibble with software id 0xA, flags, payload.
Bytes packet(std::uint8_t feature, std::uint8_t function, std::uint8_t flags, Bytes payload,
             std::uint8_t report_id = 0x13) {
    // With function 1 the fourth byte is 0x1A, and with function 0 it is 0x0A; the flags sit at
    // index 4, so a request shorter than five bytes carries none.
    Bytes p{report_id, 0xFF, feature, static_cast<std::uint8_t>(function << 4 | 0x0A), flags};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes payload_of(const Bytes& answer) {
    // Precondition: the answer has at least the five header bytes that packet() lays out; the
    // payload is whatever follows them.
    return Bytes(answer.begin() + 5, answer.end());
}

TEST(LocalResponder, SinglePacketIsAnsweredFromTheTable) {
    portix::LocalResponder responder;
    // Flags 0xC3 come back unchanged at index 4, and the 14 bytes are the 5 header bytes plus a
    // 9-byte payload.
    auto answer = responder.take(packet(1, 1, 0xC3, {3}));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 14u);
    EXPECT_EQ((*answer)[0], 0x13);
    EXPECT_EQ((*answer)[4], 0xC3);
    EXPECT_EQ(payload_of(*answer), (Bytes{0x03, 0x19, 0xA0, 0, 0, 0, 0x03, 0x0D, 0x40}));
}

TEST(LocalResponder, MessageOfTwoPacketsIsAnsweredOnceAfterTheLast) {
    portix::LocalResponder responder;
    // The first packet (flags 0x80) is held and gives no answer; the answer comes only with the
    // last one (0x40).
    EXPECT_FALSE(responder.take(packet(0, 1, 0x80, {1, 2})));
    auto answer = responder.take(packet(0, 1, 0x40, {3}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(payload_of(*answer), (Bytes{0x01, 0x00, 0x00, 0x03, 0x0D, 0x40}));
}

TEST(LocalResponder, AcknowledgementAndSilentPackets) {
    portix::LocalResponder responder;
    // Flags 0x21 with no payload are answered with the header alone, flags turned into 0xE1; 0x80
    // and 0x00 each give nothing.
    auto ack = responder.take(packet(2, 0, 0x21, {}));
    ASSERT_TRUE(ack);
    EXPECT_EQ(*ack, (Bytes{0x13, 0xFF, 0x02, 0x0A, 0xE1}));
    EXPECT_FALSE(responder.take(packet(2, 0, 0x80, {1})));
    EXPECT_FALSE(responder.take(packet(2, 0, 0x00, {1})));
    // Too short to carry flags: no answer, nothing read past its end.
    EXPECT_FALSE(responder.take(Bytes{0x13, 0xFF, 0x02}));
}

TEST(LocalResponder, LongRequestIsAnsweredOnTheLongReport) {
    portix::LocalResponder responder;
    // Report id 0x14 with a 40-byte payload; the answer keeps that report id.
    auto answer = responder.take(packet(9, 0, 0xC0, Bytes(40, 0x11), 0x14));
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[0], 0x14);
    // An unknown feature echoes the whole request payload.
    EXPECT_EQ(answer->size(), portix::LocalResponder::kMessageBytes);
}

TEST(LocalResponder, LayoutOfTheLargeGrid) {
    portix::LocalResponder responder;
    auto answer = responder.take(packet(4, 1, 0xC0, {2}));
    ASSERT_TRUE(answer);
    const Bytes p = payload_of(*answer);
    ASSERT_EQ(p.size(), 225u);
    // Values are read as big-endian 16-bit pairs; entries start at payload offset 9 and are 9
    // bytes apart, so the 24th begins at 9 + 23*9 = 216 and its last checked byte, 220, lies
    // inside the 225.
    EXPECT_EQ((p[3] << 8) | p[4], 550);
    EXPECT_EQ((p[5] << 8) | p[6], 370);
    EXPECT_EQ(p[7], 24);
    const std::size_t last = 9 + 23 * 9;
    EXPECT_EQ((p[last + 1] << 8) | p[last + 2], 460);
    EXPECT_EQ((p[last + 3] << 8) | p[last + 4], 280);
}

TEST(LocalResponder, StoredBytesAndSwitchesPersist) {
    portix::LocalResponder responder;
    // Feature 3 function 4 reads one stored byte, 0xA0 before any write; function 3 replaces it,
    // so the next read gives 0x55.
    EXPECT_EQ(payload_of(*responder.take(packet(3, 4, 0xC0, {}))), Bytes{0xA0});
    responder.take(packet(3, 3, 0xC0, {0x55}));
    EXPECT_EQ(payload_of(*responder.take(packet(3, 4, 0xC0, {}))), Bytes{0x55});
    EXPECT_EQ(payload_of(*responder.take(packet(5, 6, 0xC0, {0, 1}))), (Bytes{0, 1}));
    EXPECT_EQ(payload_of(*responder.take(packet(5, 7, 0xC0, {}))), (Bytes{0, 1}));
    // Feature 4 function 7 still reads {0, 0}: the {0, 1} written through feature 5 stays with
    // feature 5.
    EXPECT_EQ(payload_of(*responder.take(packet(4, 7, 0xC0, {}))), (Bytes{0, 0}));
}

TEST(LocalResponder, ChecksumCoversOnlyTheRequest) {
    portix::LocalResponder responder;
    // n = 0xFFFFFFFF bytes asked for; only those within the request count.
    auto answer = responder.take(packet(2, 0, 0xC0, {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 1, 2, 3}));
    ASSERT_TRUE(answer);
    // 6 is 1 + 2 + 3, the three bytes after 0x01; with 0x01 counted the sum would be 7.
    EXPECT_EQ(payload_of(*answer), Bytes{6});
}

} // namespace
