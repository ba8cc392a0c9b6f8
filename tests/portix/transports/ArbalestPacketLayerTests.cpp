/*
 * Tests a packet layer that cuts each outgoing message into packets for the device below it and
 * joins incoming packets back into messages. Every packet repeats the message's first
 * header_length bytes, then a control byte holding a 7-bit sequence number shifted left once, with
 * the low bit set while more packets follow, then up to packet_size - 1 message bytes. Writing
 * tests read the packets a FakeHardwareDevice recorded, and reading tests raise packets on a fake
 * and compare what an EventRecorder heard. loop_back joins a writing and a reading layer to show
 * that both halves agree, and the last test stacks the layer over ArbalestTransport.
 */
#include "tests/portix/transports/EventRecorder.hpp"
#include "tests/sim/FakeHardwareDevice.hpp"

#include "core/PortixException.hpp"
#include "tests/common/Eventually.hpp"
#include "transports/ArbalestPacketLayer.hpp"
#include "transports/ArbalestTransport.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using ffbtest::Bytes;
using ffbtest::FakeHardwareDevice;
using ffbtest::get_in_time;
using ffbtest::transports::EventRecorder;
using portix::ArbalestPacketLayer;

// m0, m1, ... : byte i of a message is 0x40 + i (mod 256), so every chunk
// shows where it came from.
Bytes message_of(std::size_t size) {
    Bytes m(size);
    for (std::size_t i = 0; i < size; ++i) {
        m[i] = static_cast<std::uint8_t>(0x40 + i);
    }
    return m;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Bytes [from, to) of message_of().
Bytes slice(std::size_t from, std::size_t to) {
    // Builds message_of(to) and keeps bytes from `from` on, so slice(2, 21) is 0x42 through 0x54.
    const Bytes m = message_of(to);
    return Bytes(m.begin() + static_cast<std::ptrdiff_t>(from), m.end());
}

// A packet of report 12 FF with `control` and `data` bytes of 0xA0.
Bytes packet_of(std::uint8_t control, std::size_t data) {
    Bytes p{0x12, 0xFF, control};
    // resize pads the data with 0xA0 after the three fixed bytes.
    p.resize(3 + data, 0xA0);
    return p;
}

// Waits for the write and returns the PortixException's code, or Success when it completed; any
// other exception propagates.
portix::ErrorCode failure_of(portix::future<void> f) {
    try {
        get_in_time(f);
    } catch (const portix::PortixException& e) {
        return e.status().code;
    }
    return portix::ErrorCode::Success;
}

struct PacketFixture : ::testing::Test {
    std::shared_ptr<FakeHardwareDevice> device = FakeHardwareDevice::create();
    // Packets of 20 bytes with a 2-byte header, so 19 message bytes fit after each control byte.
    std::shared_ptr<ArbalestPacketLayer> layer =
        std::make_shared<ArbalestPacketLayer>(device, 20, 2);
    EventRecorder recorder;

    // listen_all also records the non-read events that kinds() reports, such as a fast disconnect.
    void SetUp() override { recorder.listen_all(layer); }

    // Returns every report the device has received so far, not only this message's.
    std::vector<Bytes> send(const Bytes& message) {
        get_in_time(layer->write_async(message, false, portix::DeviceInterface::Primary));
        return device->written_reports();
    }
};

TEST_F(PacketFixture, CutsALongMessageIntoPackets) {
    // H = 2, C = 19: m0 m1 01 m2..m20 / m0 m1 03 m21..m39 / m0 m1 04 m40..m49
    const Bytes m0m1{0x40, 0x41};
    // The 48 bytes after the header split into 19, 19 and 10; controls 0x01, 0x03 and 0x04 are
    // sequences 0, 1 and 2, with the more bit set on all but the last.
    const std::vector<Bytes> expected{
        concat({m0m1, {0x01}, slice(2, 21)}),
        concat({m0m1, {0x03}, slice(21, 40)}),
        concat({m0m1, {0x04}, slice(40, 50)}),
    };
    const auto packets = send(message_of(50));
    ASSERT_EQ(packets, expected);
    // 2 header bytes + 1 control byte + 19 data bytes = 22; the last packet is 2 + 1 + 10 = 13.
    EXPECT_EQ(packets[0].size(), 22u);
    EXPECT_EQ(packets[2].size(), 13u);
}

TEST_F(PacketFixture, MessagesUpToOnePacketGoOutWhole) {
    // A message that is only its header goes out as header plus control 0x00; 21 bytes exactly
    // fill one packet; 22 bytes spill one byte, 0x55 (0x40 + 21), into a second packet.
    const struct {
        std::size_t size;
        std::vector<Bytes> packets;
    } cases[] = {
        {2, {{0x40, 0x41, 0x00}}},
        {3, {{0x40, 0x41, 0x00, 0x42}}},
        {21, {concat({{0x40, 0x41, 0x00}, slice(2, 21)})}},
        {22, {concat({{0x40, 0x41, 0x01}, slice(2, 21)}), {0x40, 0x41, 0x02, 0x55}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // A fresh device and layer per case, so sequence numbers and recorded writes start empty.
        auto fresh = FakeHardwareDevice::create();
        auto l = std::make_shared<ArbalestPacketLayer>(fresh, 20, 2);
        get_in_time(l->write_async(message_of(c.size), true, portix::DeviceInterface::Primary));
        EXPECT_EQ(fresh->written_reports(), c.packets);
        // The blocking flag of write_async reaches every packet write.
        for (const auto& w : fresh->written()) {
            EXPECT_TRUE(w.blocking);
        }
    }
}

TEST_F(PacketFixture, SequenceNumbersWrapAfter128Packets) {
    auto fresh = FakeHardwareDevice::create();
    auto l = std::make_shared<ArbalestPacketLayer>(fresh, 2, 2); // one byte per packet
    // The 130 message bytes after the 2-byte header make 130 packets, more than the 128 sequence
    // numbers.
    get_in_time(l->write_async(message_of(2 + 130), false, portix::DeviceInterface::Primary));
    const auto packets = fresh->written_reports();
    ASSERT_EQ(packets.size(), 130u);
    for (const auto& packet : packets) {
        // The indexing of [3] below needs each packet to hold header, control and one data byte.
        ASSERT_GE(packet.size(), 4u);
    }
    // Sequence 0 with the more bit set.
    EXPECT_EQ(packets[0][2], 0x01);
    EXPECT_EQ(packets[127][2], 0xFF); // sequence 127, more
    EXPECT_EQ(packets[128][2], 0x01); // sequence 0 again
    EXPECT_EQ(packets[129][2], 0x02); // sequence 1, last
    // The last packet carries the message's last byte, index 131.
    EXPECT_EQ(packets[129][3], message_of(132)[131]);
}

TEST_F(PacketFixture, AFailedPacketEndsTheMessage) {
    // After the failing write the layer sends nothing more: only two of the three packets are
    // attempted, and the future fails with that write's code.
    device->fail_write(1, portix::ErrorCode::WriteError);
    auto f = layer->write_async(message_of(50), false, portix::DeviceInterface::Primary);
    EXPECT_EQ(failure_of(std::move(f)), portix::ErrorCode::WriteError);
    EXPECT_EQ(device->written().size(), 2u);
}

TEST_F(PacketFixture, RefusesSizesThatCannotCarryTheMessage) {
    const struct {
        const char* name;
        std::uint32_t packet_size;
        std::uint32_t header_length;
        std::size_t message;
    } cases[] = {
        {"packet size 0", 0, 2, 30},
        {"packet size 1: no room after the header", 1, 2, 30},
        {"message shorter than the header", 20, 2, 1},
        {"header longer than the message", 20, 40, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = FakeHardwareDevice::create();
        auto l = std::make_shared<ArbalestPacketLayer>(fresh, c.packet_size, c.header_length);
        auto f = l->write_async(message_of(c.message), false, portix::DeviceInterface::Primary);
        EXPECT_EQ(failure_of(std::move(f)), portix::ErrorCode::ArbppInvalidSize);
        EXPECT_TRUE(fresh->written().empty());
    }
}

TEST_F(PacketFixture, PutsPacketsTogetherAgain) {
    // The 64 does not become the delivered length; the joined message reports its own 8 bytes.
    device->raise_read({0x12, 0xFF, 0x01, 0xA0, 0xA1}, 3, 64);
    device->raise_read({0x12, 0xFF, 0x03, 0xB0}, 3, 64);
    // Packets with the more bit set are held back; nothing is delivered until one without it
    // arrives.
    EXPECT_TRUE(recorder.events().empty());
    device->raise_read({0x12, 0xFF, 0x04, 0xC0, 0xC1, 0xC2}, 4, 64,
                       portix::DeviceInterface::Secondary);

    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 1u);
    // The header is kept once and every control byte is removed; value and channel come from the
    // last packet.
    EXPECT_EQ(events[0].report, (Bytes{0x12, 0xFF, 0xA0, 0xA1, 0xB0, 0xC0, 0xC1, 0xC2}));
    EXPECT_EQ(events[0].length, 8u);
    EXPECT_EQ(events[0].value, 4u);
    EXPECT_EQ(events[0].channel, portix::DeviceInterface::Secondary);

    // A one-packet message.
    device->raise_read({0x12, 0xFF, 0x00, 0x05, 0x1A});
    ASSERT_FALSE(recorder.reads().empty());
    // Control 0x00 is sequence 0 and last, so it is delivered at once with only its control byte
    // removed.
    EXPECT_EQ(recorder.reads().back(), (Bytes{0x12, 0xFF, 0x05, 0x1A}));
}

// A packet with neither sequence 0 nor the sequence expected next is dropped
// on its own: the message under way still takes the packet it waits for.
TEST_F(PacketFixture, APacketOutOfSequenceIsDroppedAlone) {
    const struct {
        const char* name;
        std::vector<Bytes> packets;
        std::vector<Bytes> delivered;
    } cases[] = {
        {"01, then 05: 03 and 04 still complete the message",
         {{0x12, 0xFF, 0x01, 0xA0},
          {0x12, 0xFF, 0x05, 0xB0},
          {0x12, 0xFF, 0x03, 0xC0},
          {0x12, 0xFF, 0x04, 0xD0}},
         {{0x12, 0xFF, 0xA0, 0xC0, 0xD0}}},
        {"01, 03, then 01: a new message starts",
         {{0x12, 0xFF, 0x01, 0xA0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x01, 0xC0},
          {0x12, 0xFF, 0x02, 0xD0}},
         {{0x12, 0xFF, 0xC0, 0xD0}}},
        {"an exact repeat: 01, 03, 03, 04 completes once",
         {{0x12, 0xFF, 0x01, 0xA0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x04, 0xD0}},
         {{0x12, 0xFF, 0xA0, 0xB0, 0xD0}}},
        {"a sequence number again with other bytes: the first one stays",
         {{0x12, 0xFF, 0x01, 0xA0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x03, 0xB1},
          {0x12, 0xFF, 0x04, 0xD0}},
         {{0x12, 0xFF, 0xA0, 0xB0, 0xD0}}},
        {"an earlier packet again: 01, 03, 05, 03, 06",
         {{0x12, 0xFF, 0x01, 0xA0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x05, 0xC0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x06, 0xD0}},
         {{0x12, 0xFF, 0xA0, 0xB0, 0xC0, 0xD0}}},
        {"a last packet out of sequence does not end the message",
         {{0x12, 0xFF, 0x01, 0xA0},
          {0x12, 0xFF, 0x04, 0xE0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x04, 0xC0}},
         {{0x12, 0xFF, 0xA0, 0xB0, 0xC0}}},
        {"a dropped packet is not kept for later: 01, 05, 06",
         {{0x12, 0xFF, 0x01, 0xA0}, {0x12, 0xFF, 0x05, 0xC0}, {0x12, 0xFF, 0x06, 0xD0}},
         {}},
        {"a non-zero sequence while idle", {{0x12, 0xFF, 0x02, 0xA0}}, {}},
        {"packets after a message's last one",
         {{0x12, 0xFF, 0x00, 0xE0}, {0x12, 0xFF, 0x03, 0xB0}, {0x12, 0xFF, 0x04, 0xC0}},
         {{0x12, 0xFF, 0xE0}}},
        {"a fresh message drops the one left incomplete",
         {{0x12, 0xFF, 0x01, 0xA0}, {0x12, 0xFF, 0x07, 0xB0}, {0x12, 0xFF, 0x00, 0xE0}},
         {{0x12, 0xFF, 0xE0}}},
        // A peer that never ends a message grown past the bound: the next
        // message is kept all the same.
        {"a fresh message drops one left incomplete past the size bound",
         {packet_of(0x01, 40000), packet_of(0x03, 40000), {0x12, 0xFF, 0x00, 0xE0}},
         {{0x12, 0xFF, 0xE0}}},
        {"a report shorter than a packet",
         {{0x12, 0xFF, 0x01, 0xA0}, {0x12, 0xFF}, {0x12, 0xFF, 0x02, 0xB0}},
         {{0x12, 0xFF}}},
        {"an empty error report", {{0x12, 0xFF, 0x01, 0xA0}, {}, {0x12, 0xFF, 0x02, 0xB0}}, {{}}},
    };
    // A fresh layer per case, so no incomplete message carries over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = FakeHardwareDevice::create();
        auto l = std::make_shared<ArbalestPacketLayer>(fresh, 20, 2);
        EventRecorder r;
        r.listen_reads(l);
        for (const auto& p : c.packets) {
            fresh->raise_read(p);
        }
        // An empty expected list means nothing was delivered; a short report comes up as it is,
        // and the empty error report comes up as one empty read.
        EXPECT_EQ(r.reads(), c.delivered);
    }
}

// A link may send a packet again when it missed the acknowledgement.
TEST_F(PacketFixture, ARetransmittedPacketKeepsTheMessage) {
    const struct {
        const char* name;
        std::vector<Bytes> packets;
    } cases[] = {
        {"a middle packet twice",
         {{0x12, 0xFF, 0x01, 0xA0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x04, 0xC0}}},
        {"the first packet twice",
         {{0x12, 0xFF, 0x01, 0xA0},
          {0x12, 0xFF, 0x01, 0xA0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x04, 0xC0}}},
        {"a packet three times",
         {{0x12, 0xFF, 0x01, 0xA0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x04, 0xC0}}},
        {"the last packet twice: delivered once",
         {{0x12, 0xFF, 0x01, 0xA0},
          {0x12, 0xFF, 0x03, 0xB0},
          {0x12, 0xFF, 0x04, 0xC0},
          {0x12, 0xFF, 0x04, 0xC0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = FakeHardwareDevice::create();
        auto l = std::make_shared<ArbalestPacketLayer>(fresh, 20, 2);
        EventRecorder r;
        r.listen_reads(l);
        for (const auto& p : c.packets) {
            fresh->raise_read(p);
        }
        // Whichever packet repeats, each case must deliver the joined message exactly once.
        EXPECT_EQ(r.reads(), (std::vector<Bytes>{{0x12, 0xFF, 0xA0, 0xB0, 0xC0}}));
    }
}

TEST_F(PacketFixture, AFastDisconnectDropsTheMessageAndIsPassedOn) {
    // A partial message is under way when the fast disconnect arrives.
    device->raise_read({0x12, 0xFF, 0x01, 0xA0});
    device->raise_fast_disconnect();
    // Sequence 1 with nothing under way is dropped, which shows the disconnect discarded the
    // partial message.
    device->raise_read({0x12, 0xFF, 0x02, 0xB0});
    device->raise_read({0x12, 0xFF, 0x01, 0xC0});
    device->raise_read({0x12, 0xFF, 0x02, 0xD0});
    // The disconnect itself is passed on, before the later message's read.
    EXPECT_EQ(recorder.kinds(), (std::vector<std::string>{"fast", "read"}));
    EXPECT_EQ(recorder.reads(), (std::vector<Bytes>{{0x12, 0xFF, 0xC0, 0xD0}}));
}

TEST_F(PacketFixture, AMessageGrowingPastTheBoundIsDropped) {
    constexpr std::size_t chunk = 4000;
    // feed sends one message as `packets` packets of 4000 bytes each, sequences 0 upward with the
    // more bit on all but the last: 2 + packets * 4000 bytes in all.
    const auto feed = [&](std::size_t packets) {
        for (std::size_t i = 0; i < packets; ++i) {
            Bytes p{0x12, 0xFF, static_cast<std::uint8_t>((i << 1) | (i + 1 < packets ? 1 : 0))};
            p.resize(3 + chunk, static_cast<std::uint8_t>(i));
            device->raise_read(p);
        }
    };
    // The most whole chunks that fit, together with the 2-byte header, inside max_message_size.
    const std::size_t fits = (ArbalestPacketLayer::max_message_size - 2) / chunk;
    feed(fits);
    ASSERT_EQ(recorder.reads().size(), 1u);
    EXPECT_EQ(recorder.reads()[0].size(), 2 + fits * chunk);

    // One chunk more passes the bound, so that message is dropped and the read count stays at 1.
    feed(fits + 1);
    EXPECT_EQ(recorder.reads().size(), 1u);
    // The state is clean again afterwards.
    device->raise_read({0x12, 0xFF, 0x00, 0x01});
    EXPECT_EQ(recorder.reads().back(), (Bytes{0x12, 0xFF, 0x01}));
}

// The packet with the sequence number two ahead of `packet`'s and other
// bytes, as a link that lost or reordered packets delivers it; none where
// that sequence would be 0, which starts a message.
std::optional<Bytes> stray_after(const Bytes& packet) {
    // The sequence is the control byte shifted right; for example control 0x03 (sequence 1) gives
    // sequence 3 and a stray control of 0x07.
    const unsigned sequence = (packet[2] >> 1) + 2u;
    // A sequence-0 packet would start a new message and discard the one under way, so none is made
    // there.
    if (sequence % 128 == 0) {
        return std::nullopt;
    }
    Bytes stray(packet.size(), 0xEE);
    stray[0] = packet[0];
    stray[1] = packet[1];
    // Keeps the original more bit, so the stray looks like a middle or last packet, as the one
    // before it does.
    stray[2] = static_cast<std::uint8_t>(((sequence % 128) << 1) | (packet[2] & 1u));
    return stray;
}

// Writes a message through one layer and hands every packet it wrote, each
// `copies` times and, with `strays`, each followed by stray_after() it, to a
// second layer over another device: what the second layer delivers.
std::vector<Bytes> loop_back(const Bytes& message, std::uint32_t packet_size, int copies = 1,
                             bool strays = false) {
    // Writer and reader sit on separate fakes; the writer's recorded packets become the reader's
    // raw reads.
    auto out = FakeHardwareDevice::create();
    auto writer = std::make_shared<ArbalestPacketLayer>(out, packet_size, 2);
    get_in_time(writer->write_async(message, false, portix::DeviceInterface::Primary));

    auto in = FakeHardwareDevice::create();
    auto reader = std::make_shared<ArbalestPacketLayer>(in, packet_size, 2);
    EventRecorder recorder;
    recorder.listen_reads(reader);
    for (const auto& packet : out->written_reports()) {
        for (int i = 0; i < copies; ++i) {
            in->raise_read(packet);
        }
        // stray_after is computed for every packet, but a stray is raised only when strays is set.
        if (const auto stray = stray_after(packet); strays && stray) {
            in->raise_read(*stray);
        }
    }
    return recorder.reads();
}

TEST(ArbalestLoopBack, MessagesOfMoreThan128PacketsComeBackWhole) {
    // Packet size 2 carries one message byte per packet.
    const struct {
        std::size_t packets;
        int copies;
        bool strays = false;
    } cases[] = {{1, 1},   {127, 1}, {128, 1},       {129, 1},
                 {300, 1}, {300, 2}, {300, 1, true}, {300, 2, true}};
    // 300 one-byte packets wrap the sequence twice, so repeats and strays must not be confused
    // with a number seen again after a wrap.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.packets << " packets, each sent " << c.copies
                                          << " times" << (c.strays ? ", with strays" : ""));
        const Bytes message = message_of(2 + c.packets);
        // Each case must deliver the original message exactly once.
        EXPECT_EQ(loop_back(message, 2, c.copies, c.strays), std::vector<Bytes>{message});
    }
}

TEST(ArbalestLoopBack, AMessageOf64KiBIsTheLargestDelivered) {
    const struct {
        std::size_t size;
        std::uint32_t packet_size;
        bool delivered;
        bool strays = false;
    } cases[] = {
        {ArbalestPacketLayer::max_message_size, 4096, true},
        {ArbalestPacketLayer::max_message_size + 1, 4096, false},
        // With the devices' 20-byte packets the sequence wraps 26 times.
        {ArbalestPacketLayer::max_message_size, 20, true},
        {ArbalestPacketLayer::max_message_size + 1, 20, false},
        // Past the bound well before its end: the sequence still wraps in
        // the part that is not kept, and none of it may come up.
        {ArbalestPacketLayer::max_message_size + 4096, 20, false},
        {ArbalestPacketLayer::max_message_size + 300, 2, false},
        // Stray packets between them change neither.
        {ArbalestPacketLayer::max_message_size, 20, true, true},
        {ArbalestPacketLayer::max_message_size + 1, 20, false, true},
        {ArbalestPacketLayer::max_message_size + 4096, 20, false, true},
        {ArbalestPacketLayer::max_message_size + 300, 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " bytes in packets of " << c.packet_size
                                          << (c.strays ? ", with strays" : ""));
        const Bytes message = message_of(c.size);
        // Packet sizes 4096, 20 and 2 carry 4095, 19 and 1 message bytes per packet.
        const auto delivered = loop_back(message, c.packet_size, 1, c.strays);
        // A message over the bound delivers nothing, not even a part that follows a wrap.
        EXPECT_EQ(delivered, c.delivered ? std::vector<Bytes>{message} : std::vector<Bytes>{});
    }
}

// The layers as the device manager stacks them for a device that needs both:
// the packet layer over the transport over the hardware device.
TEST(ArbalestStack, FramesALongMessageOnTheLinkAndBack) {
    auto device = FakeHardwareDevice::create({.connection_type = 0});
    // The transport's two bytes A5 5A frame each report on the link.
    auto transport = std::make_shared<portix::ArbalestTransport>(device, Bytes{0xA5, 0x5A}, true);
    // Packets of 4 bytes carry 3 message bytes after each control byte.
    auto layer = std::make_shared<ArbalestPacketLayer>(transport, 4, 2);
    EventRecorder recorder;
    recorder.listen_reads(layer);

    // 11 FF 05 1A 01 02 03 04 05 06 in chunks of three.
    get_in_time(layer->write_async({0x11, 0xFF, 0x05, 0x1A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
                                   false, portix::DeviceInterface::Primary));
    // On the link each packet keeps its first byte 0x11, takes A5 5A in place of FF, then a count
    // of the bytes that follow: 4 for a control byte plus three data bytes, 3 for the last
    // packet's control byte and two.
    const std::vector<Bytes> link{
        {0x11, 0xA5, 0x5A, 0x04, 0x01, 0x05, 0x1A, 0x01},
        {0x11, 0xA5, 0x5A, 0x04, 0x03, 0x02, 0x03, 0x04},
        {0x11, 0xA5, 0x5A, 0x03, 0x04, 0x05, 0x06},
    };
    EXPECT_EQ(device->written_reports(), link);

    // The peer answers the same way.
    device->raise_read({0x11, 0xA5, 0x5A, 0x04, 0x01, 0x05, 0x1A, 0x09});
    device->raise_read({0x11, 0xA5, 0x5A, 0x02, 0x02, 0x08});
    // The layer joins 05 1A 09 and 08 under that header.
    EXPECT_EQ(recorder.reads(), (std::vector<Bytes>{{0x12, 0xFF, 0x05, 0x1A, 0x09, 0x08}}));
}

} // namespace
