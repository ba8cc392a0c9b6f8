/*
 * Drives ArbalestTransport over a fake hardware device with table cases that pair a frame as the
 * protocol layers see it with the same frame on the link. Outgoing cases write the protocol bytes
 * and compare what the device recorded. Incoming cases raise the link bytes as a read and compare
 * what an EventRecorder heard. Each case builds a fresh device with its own connection type and a
 * transport with its own header and length-byte setting, so no state crosses cases.
 */
#include "tests/portix/transports/EventRecorder.hpp"
#include "tests/sim/FakeHardwareDevice.hpp"

#include "core/PortixException.hpp"
#include "tests/common/Eventually.hpp"
#include "transports/ArbalestTransport.hpp"

#include <gtest/gtest.h>

namespace {

using ffbtest::Bytes;
using ffbtest::FakeHardwareDevice;
using ffbtest::get_in_time;
using ffbtest::transports::EventRecorder;

// Appends count bytes rising from first; the cast wraps past 0xFF, so a 256-byte tail from 0xA0
// runs A0..FF and then 00..9F.
Bytes with_tail(Bytes head, std::size_t count, std::uint8_t first = 0xA0) {
    for (std::size_t i = 0; i < count; ++i) {
        head.push_back(static_cast<std::uint8_t>(first + i));
    }
    return head;
}

struct Rewrite {
    const char* name;
    Bytes header;
    bool length_byte;
    int connection_type;
    Bytes protocol; // the frame as the protocol layers see it
    Bytes link;     // the frame on the link
};

std::shared_ptr<portix::ArbalestTransport> make(const std::shared_ptr<FakeHardwareDevice>& device,
                                                const Rewrite& r) {
    return std::make_shared<portix::ArbalestTransport>(device, r.header, r.length_byte);
}

// With a length byte, the 0xFF second byte becomes the count of bytes after the first two: 05 1A
// 00 00 00 gives 5, and 05 1A plus a 16-byte tail gives 0x12, with the header placed before that
// count. With connection type 5 the first two bytes go and the first message byte leads, so 10 FF
// 05 becomes 05 A5 00.
TEST(ArbalestTransport, RewritesOutgoingFrames) {
    const Rewrite cases[] = {
        {"plain", {}, false, 0, {0x10, 0xFF, 0x05, 0x1A, 0x01}, {0x10, 0x05, 0x1A, 0x01}},
        {"accessory",
         {},
         false,
         5,
         {0x10, 0xFF, 0x05, 0x1A, 0x00, 0x00, 0x00},
         {0x05, 0x1A, 0x00, 0x00, 0x00}},
        {"length byte",
         {},
         true,
         0,
         {0x10, 0xFF, 0x05, 0x1A, 0x00, 0x00, 0x00},
         {0x10, 0x05, 0x05, 0x1A, 0x00, 0x00, 0x00}},
        {"header and length byte",
         {0xA5, 0x5A},
         true,
         0,
         with_tail({0x11, 0xFF, 0x05, 0x1A}, 16),
         with_tail({0x11, 0xA5, 0x5A, 0x12, 0x05, 0x1A}, 16)},
        {"accessory with header", {0xA5}, true, 5, {0x10, 0xFF, 0x05}, {0x05, 0xA5, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = FakeHardwareDevice::create({.connection_type = c.connection_type});
        auto transport = make(device, c);
        // get_in_time waits on the write future, so the device has recorded the write before
        // written() reads it.
        get_in_time(transport->write_async(c.protocol, true, portix::DeviceInterface::Secondary));
        const auto written = device->written();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].report, c.link);
        EXPECT_TRUE(written[0].blocking);
        EXPECT_EQ(written[0].channel, portix::DeviceInterface::Secondary);
    }
}

// Every rewritten read starts with 12 FF, whatever the link's first byte was. A length byte cuts
// or zero-pads the message: 11 01 05 06 gives 12 FF 05, and 11 03 05 gives 12 FF 05 00 00.
TEST(ArbalestTransport, RewritesIncomingReports) {
    const Rewrite cases[] = {
        {"plain", {}, false, 0, {0x12, 0xFF, 0x05, 0x1A}, {0x11, 0x05, 0x1A}},
        {"one byte", {}, false, 0, {0x12, 0xFF}, {0x10}},
        {"accessory", {}, false, 5, {0x12, 0xFF, 0x05, 0x1A, 0x00}, {0x05, 0x1A, 0x00}},
        {"header and length byte on an accessory",
         {0xA5, 0x5A},
         true,
         5,
         {0x12, 0xFF, 0x05, 0x1A, 0x01, 0x02},
         {0x05, 0xA5, 0x5A, 0x03, 0x1A, 0x01, 0x02}},
        {"length shorter than the report",
         {},
         true,
         0,
         {0x12, 0xFF, 0x05},
         {0x11, 0x01, 0x05, 0x06}},
        {"length longer than the report",
         {},
         true,
         0,
         {0x12, 0xFF, 0x05, 0x00, 0x00},
         {0x11, 0x03, 0x05}},
        {"length zero", {}, true, 0, {0x12, 0xFF}, {0x11, 0x00, 0x05}},
        {"exactly header and length byte", {0xA5}, true, 0, {0x11, 0xA5}, {0x11, 0xA5}},
        {"empty", {}, false, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = FakeHardwareDevice::create({.connection_type = c.connection_type});
        auto transport = make(device, c);
        EventRecorder recorder;
        recorder.listen_reads(transport);
        // The recorder listens on the immediate executor, so the event is already stored on the
        // next line; 7 is the os error and 64 the length.
        device->raise_read(c.link, 7, 64, portix::DeviceInterface::Primary);
        const auto events = recorder.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].report, c.protocol);
        EXPECT_EQ(events[0].value, 7u);
        EXPECT_EQ(events[0].length, 64u) << "the length is passed on as received";
    }
}

TEST(ArbalestTransport, RefusesFramesItCannotRewrite) {
    struct Refusal {
        const char* name;
        bool length_byte;
        int connection_type;
        Bytes frame;
        portix::ErrorCode code;
    };
    // Without a length byte, a frame holding only the id is too short. With a length byte on
    // connection type 5, 10 FF leaves no message byte. Two bytes plus 256 more cannot be counted
    // in one byte.
    const Refusal cases[] = {
        {"empty", false, 0, {}, portix::ErrorCode::WriteTooShort},
        {"report id only", false, 0, {0x10}, portix::ErrorCode::WriteTooShort},
        {"accessory frame with no message",
         true,
         5,
         {0x10, 0xFF},
         portix::ErrorCode::WriteTooShort},
        {"longer than a length byte can count", true, 0, with_tail({0x11, 0xFF}, 256),
         portix::ErrorCode::ArbppInvalidSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = FakeHardwareDevice::create({.connection_type = c.connection_type});
        auto transport =
            std::make_shared<portix::ArbalestTransport>(device, Bytes{}, c.length_byte);
        // The call sits outside the try, so a refusal must come through the future and not as a
        // throw from write_async.
        auto written = transport->write_async(c.frame, false, portix::DeviceInterface::Primary);
        try {
            get_in_time(written);
            ADD_FAILURE() << "the write went through";
        } catch (const portix::PortixException& e) {
            EXPECT_EQ(e.status().code, c.code);
        }
        EXPECT_TRUE(device->written().empty());
    }
    // The longest frame whose length still fits goes out.
    auto device = FakeHardwareDevice::create();
    auto transport = std::make_shared<portix::ArbalestTransport>(device, Bytes{}, true);
    get_in_time(transport->write_async(with_tail({0x11, 0xFF}, 255), false,
                                       portix::DeviceInterface::Primary));
    ASSERT_EQ(device->written().size(), 1u);
    ASSERT_GE(device->written()[0].report.size(), 2u);
    // Two bytes plus 255 more still fit, and report[1] is the length byte holding 255.
    EXPECT_EQ(device->written()[0].report[1], 0xFF);
}

} // namespace
