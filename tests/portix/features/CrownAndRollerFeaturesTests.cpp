// Crown (0x4600) and multi-roller (0x4610). Expected bytes are worked out by
// hand from the wire formats.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/input/Feature4600Crown.hpp"
#include "features/input/Feature4610MultiRoller.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Caps = IIFeature4600Crown::CrownCapabilities;
using Mode = IIFeature4600Crown::CrownMode;

// Feature index both features are made at; every expected frame and injected notification in this
// file uses it.
constexpr std::uint8_t kIndex = 12;

// Flattens the capability record in the order the case vectors list it, widened to long long so
// one compare covers flags and values; flag6 and flag7 are not part of the list.
std::vector<long long> fields(const Caps& c) {
    return {c.flag0, c.flag1, c.flag2,  c.flag3,  c.flag4,  c.flag5,
            c.flag8, c.flag9, c.flag10, c.flag11, c.value1, c.value2};
}

// Mode fields in order, so a whole record can be compared against one vector.
std::vector<long long> fields(const Mode& m) {
    return {m.field1, m.field2, m.field3, m.field4, m.field5};
}

TEST(CrownFeature, RequestsAndReplies) {
    // In the full reply, 3F sets flag0 to flag5 from bits 0 to 5 of byte 0, and 0F sets flag8 to
    // flag11 from the low nibble of byte 1. Bytes 2 and 3 form value1 = 0x0100 = 256, and the
    // final bytes 00 20 give value2 = 32. The second case shows bits 6 and 7 of byte 0 and the
    // high nibble of byte 1 being ignored, with FF FF giving 65535.
    struct Case {
        const char* what;
        Bytes reply;
        std::vector<long long> caps;
    } caps_cases[] = {
        {"full reply",
         {0x3F, 0x0F, 0x01, 0x00, 0x00, 0x20},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 256, 32}},
        {"ignored bits",
         {0xC0, 0xF0, 0xFF, 0xFF, 0x00, 0x01},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65535, 1}},
    };
    for (const auto& c : caps_cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto crown = device->make<Feature4600Crown>(0x4600, kIndex);
        device->script(exact_reply(c.reply));
        Caps caps;
        EXPECT_TRUE(crown->GetCapabilities(caps));
        EXPECT_EQ(fields(caps), c.caps);
        EXPECT_EQ(device->frames(), std::vector<Bytes>{request_frame(kIndex, 0)});
        ASSERT_FALSE(device->requests().empty());
        // GetCapabilities is sent with cache mode 1; SetMode below goes out with 0.
        EXPECT_EQ(device->requests()[0].cache_mode, 1);
    }

    auto device = make_device();
    auto crown = device->make<Feature4600Crown>(0x4600, kIndex);
    // The shortest reply frame carries 3 bytes: the rest reads as 0.
    device->script(exact_reply({0x21, 0x00, 0x00}));
    Caps caps;
    EXPECT_TRUE(crown->GetCapabilities(caps));
    // 0x21 sets bits 0 and 5, so only flag0 and flag5 read 1; every value read past the third byte
    // is 0.
    EXPECT_EQ(fields(caps), (std::vector<long long>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));

    // Every field starts at 9, so the zeros read back show that GetMode overwrites the whole
    // record, including fields past the reply's bytes.
    Mode mode{9, 9, 9, 9, 9};
    device->script(exact_reply({0x01, 0x02, 0x00}));
    EXPECT_TRUE(crown->GetMode(mode));
    EXPECT_EQ(fields(mode), (std::vector<long long>{1, 2, 0, 0, 0}));

    // Clearing first makes frames() hold only the SetMode request.
    device->clear_requests();
    // field3 is 0x103, but only its low byte 03 goes on the wire; SetMode is function 2.
    mode = Mode{1, 2, 0x103, 4, 5};
    device->script(exact_reply({0x01, 0x02, 0x03, 0x04, 0x06}));
    EXPECT_TRUE(crown->SetMode(mode));
    // SetMode copies the reply into mode, so the device's 06 replaces the 5 that was sent.
    EXPECT_EQ(fields(mode), (std::vector<long long>{1, 2, 3, 4, 6}));
    EXPECT_EQ(device->frames(),
              (std::vector<Bytes>{request_frame(kIndex, 1 + 1, {0x01, 0x02, 0x03, 0x04, 0x05})}));
    ASSERT_FALSE(device->requests().empty());
    EXPECT_EQ(device->requests()[0].cache_mode, 0);

    // While configuration reports failure, a newly made feature's SetMode returns false before
    // sending any frame.
    device->set_configured_result(false);
    crown = device->make<Feature4600Crown>(0x4600, kIndex);
    device->clear_requests();
    EXPECT_FALSE(crown->SetMode(mode));
    EXPECT_TRUE(device->frames().empty());
}

TEST(CrownFeature, RequestFailuresLeaveTheRecord) {
    auto device = make_device();
    auto crown = device->make<Feature4600Crown>(0x4600, kIndex);
    Caps caps;
    caps.value1 = 77;
    Mode mode{7, 7, 7, 7, 7};
    expect_request_failures(device, kIndex,
                            {{"GetCapabilities", 0, [&] { return crown->GetCapabilities(caps); }},
                             {"GetMode", 1, [&] { return crown->GetMode(mode); }},
                             {"SetMode", 2, [&] { return crown->SetMode(mode); }}});
    // Each failed request leaves its output record exactly as the caller set it.
    EXPECT_EQ(caps.value1, 77u);
    EXPECT_EQ(fields(mode), (std::vector<long long>{7, 7, 7, 7, 7}));
}

// Turns each callback into one text line, so a single compare checks the order of callbacks and
// every decoded field.
class CrownEvents : public Subscriber<IIFeature4600Crown::CrownEvent> {
public:
    void onCrownEvent(IIFeature4600Crown::CrownEventData d) override {
        seen.push_back("event " + std::to_string(d.byte0) + " " + std::to_string(d.delta1) + " " +
                       std::to_string(d.delta2) + " " + std::to_string(d.byte3) + " " +
                       std::to_string(d.byte4) + " " + std::to_string(d.byte5) + " " +
                       std::to_string(d.byte6) + " " + std::to_string(d.word14));
    }
    // sw is the number passed with the echoed response: 5 and 6 in the test below.
    void onModeChanged(unsigned int sw, Mode m) override {
        seen.push_back("mode " + std::to_string(sw) + " " + std::to_string(m.field1) + " " +
                       std::to_string(m.field2) + " " + std::to_string(m.field3) + " " +
                       std::to_string(m.field4) + " " + std::to_string(m.field5));
    }
    std::vector<std::string> seen;
};

TEST(CrownFeature, EventsAndEchoes) {
    auto device = make_device();
    auto crown = device->make<Feature4600Crown>(0x4600, kIndex);
    CrownEvents events;
    auto labels = std::make_shared<LabelExecutor>();
    events.subscribe(crown, executor(labels));
    // Decoding of the 16 bytes: byte0 is 7, 0xFF is read signed as delta1 = -1, delta2 is 2, then
    // bytes 3 to 6. The 0xAA bytes 7 to 13 are ignored, and the last two bytes form big-endian
    // 0x1234 = 4660.
    const Bytes payload{0x07, 0xFF, 0x02, 0x01, 0x00, 0x01, 0x00, 0xAA,
                        0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x12, 0x34};
    device->inject_notification(kIndex, 0, payload);
    // Event 1 yields nothing, so only the event-0 copy appears in seen.
    device->inject_notification(kIndex, 1, payload);
    // One byte short of 16, so it is dropped with no callback.
    crown->onFeatureReport(0, Bytes(payload.begin(), payload.end() - 1));
    // An unexpected response to function 2 (SetMode) is reported as a mode change with sw 5 and
    // fields 1, 0, 2, 0, 0; the one to function 1 below is ignored.
    device->inject_unexpected_response(kIndex, 2, 5, {0x01, 0x00, 0x02, 0x00, 0x00});
    device->inject_unexpected_response(kIndex, 1, 5, {0x01});
    // An echo handed over unpadded reads the missing bytes as 0.
    crown->onUnexpectedResponse(2, 6, {0x09});
    EXPECT_EQ(events.seen, (std::vector<std::string>{"event 7 -1 2 1 0 1 0 4660",
                                                     "mode 5 1 0 2 0 0", "mode 6 9 0 0 0 0"}));
    // Three callbacks ran; only the first two labels are checked.
    ASSERT_GE(labels->labels().size(), 2u);
    EXPECT_EQ(labels->labels()[0], "Feature4600Crown::CrownEvent::onCrownEvent");
    EXPECT_EQ(labels->labels()[1], "Feature4600Crown::CrownEvent::onModeChanged");
}

TEST(MultiRollerFeature, RequestsAndReplies) {
    using Roller = IIFeature4610MultiRoller::Roller;
    using ReportingMode = IIFeature4610MultiRoller::ReportingMode;
    auto device = make_device();
    auto rollers = device->make<Feature4610MultiRoller>(0x4610, kIndex);

    device->script(FakeOutcome::payload({0xF5}));
    // Only the low bits of the reply byte are kept: 0xF5 gives 5.
    EXPECT_EQ(get_in_time(rollers->getCapabilities()), 0x05);

    device->script(FakeOutcome::payload({0x7F, 0x20, 0x1A}));
    const std::uint8_t roller = 0x13;
    const Roller r = get_in_time(rollers->getRollerCapabilities(roller));
    // roller echoes the argument 0x13, and 0x1A splits into third = 0x0A and flag = 1 from bit 4.
    EXPECT_EQ(std::vector<int>({r.roller, r.first, r.second, r.third, r.flag}),
              (std::vector<int>{0x13, 0x7F, 0x20, 0x0A, 1}));

    device->script(FakeOutcome::payload({0xFE}));
    // Only bit 0 of the reply is the mode: 0xFE gives 0.
    EXPECT_EQ(get_in_time(rollers->getMode(roller)), ReportingMode{0});

    device->script(exact_reply({}));
    const std::uint8_t two = 2;
    // The answer is discarded, even an empty one.
    EXPECT_NO_THROW(get_in_time(rollers->setMode(two, ReportingMode{3})));

    // Roller 0x13 goes out as 0x03 in both the capability and mode requests, and setMode sends
    // roller 2 with mode 3 reduced to 0x01.
    EXPECT_EQ(device->frames(),
              (std::vector<Bytes>{request_frame(kIndex, 0), request_frame(kIndex, 1, {0x03}),
                                  request_frame(kIndex, 2, {0x03}),
                                  request_frame(kIndex, 3, {0x02, 0x01})}));
}

// Decoding and device errors surface as exceptions thrown through get_in_time rather than as false
// results.
TEST(MultiRollerFeature, DecodingFailures) {
    auto device = make_device();
    auto rollers = device->make<Feature4610MultiRoller>(0x4610, kIndex);
    const std::uint8_t roller = 1;
    device->script(exact_reply({0x01, 0x02}));
    // Two bytes cannot hold the three roller-capability bytes, so this call raises the specific
    // too-short exception.
    EXPECT_THROW(get_in_time(rollers->getRollerCapabilities(roller)),
                 PortixExceptionCommandResponseTooShort);
    device->script(FakeOutcome::device_error(5));
    EXPECT_THROW(get_in_time(rollers->getRollerCapabilities(roller)), PortixException);
    device->script(FakeOutcome::device_error(5));
    EXPECT_THROW(get_in_time(rollers->getCapabilities()), PortixException);
    device->script(FakeOutcome::device_error(5));
    EXPECT_THROW(get_in_time(rollers->getMode(roller)), PortixException);
}

class RollerEvents : public Subscriber<IIFeature4610MultiRoller::RotationEvent> {
public:
    // Formats roller, byte and value as one line per event, so the test compares them all at once.
    void onRotationEvent(std::uint8_t roller, std::uint8_t byte, std::uint32_t value) override {
        seen.push_back(std::to_string(roller) + " " + std::to_string(byte) + " " +
                       std::to_string(value));
    }
    std::vector<std::string> seen;
};

TEST(MultiRollerFeature, RotationEvents) {
    auto device = make_device();
    auto rollers = device->make<Feature4610MultiRoller>(0x4610, kIndex);
    RollerEvents events;
    auto labels = std::make_shared<LabelExecutor>();
    events.subscribe(rollers, executor(labels));
    // Roller 0x21 is reported as 1. A two-byte report still fires, with value 0.
    rollers->onFeatureReport(0, {0x21, 0x05});
    // Five bytes do not carry the value, which reads 0 rather than a partial number; the six-byte
    // notification below gives 256 from its trailing bytes 00 00 01 00.
    rollers->onFeatureReport(0, {0x01, 0xFF, 0x00, 0x00, 0x01});
    device->inject_notification(kIndex, 0, {0x01, 0xFF, 0x00, 0x00, 0x01, 0x00});
    // A one-byte report is dropped, and the event-1 notification after it is ignored, so three
    // lines remain.
    rollers->onFeatureReport(0, {0x01});
    device->inject_notification(kIndex, 1, {0x01, 0xFF, 0x00, 0x00, 0x01, 0x00});
    EXPECT_EQ(events.seen, (std::vector<std::string>{"1 5 0", "1 255 0", "1 255 256"}));
    EXPECT_EQ(labels->labels(),
              std::vector<std::string>(3, "Feature4610MultiRoller::Event::onRotationEvent"));
}

} // namespace
} // namespace ffbtest::features
