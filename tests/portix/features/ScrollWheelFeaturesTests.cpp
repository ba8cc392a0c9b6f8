// High-resolution wheel (0x2121), ratchet wheel (0x2130) and thumbwheel
// (0x2150): request frames, decoding of replies, events and echoes, short
// replies and short reports. Expected bytes are worked out by hand from the
// wire formats.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/PortixException.hpp"
#include "core/Subscriber.hpp"
#include "features/input/Feature2121HiResWheel.hpp"
#include "features/input/Feature2130RatchetWheel.hpp"
#include "features/input/Feature2150Thumbwheel.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

constexpr std::uint8_t kIndex = 9;

// Sixteen bytes counting up from first; for example sixteen(0x40) is 0x40 through 0x4F, and the
// cast wraps values past 0xFF back to 0. Sixteen bytes is the full analytics payload length used
// below.
Bytes sixteen(std::uint8_t first) {
    Bytes b(16, 0);
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<std::uint8_t>(first + i);
    }
    return b;
}

// ---- 0x2121 -------------------------------------------------------------

TEST(HiResWheelFeature, RequestFrames) {
    using F = Feature2121HiResWheel;
    // For 0x2121, functions 0 to 4 are capability, get mode, set mode, ratchet state and
    // analytics. The long set_wheel_mode packs its first three flags into bits 0 to 2 and its
    // sixth argument into bit 3, giving 0x0D for true, false, true, true. It then sends the two
    // values as bytes 1 and 2. The short form packs its two flags into bits 0 and 1, so 0x03 is
    // followed by 4 and 8.
    expect_frames<F>(0x2121, kIndex,
                     {
                         {"get_wheel_capability",
                          [](F& f) {
                              return f.get_wheel_capability(nullptr, nullptr, nullptr, nullptr,
                                                            nullptr, nullptr, nullptr, nullptr);
                          },
                          {{0x05, 0x1F}},
                          {request_frame(kIndex, 0)},
                          1},
                         {"get_wheel_mode short",
                          [](F& f) { return f.get_wheel_mode(nullptr, nullptr, nullptr, nullptr); },
                          {{0x00}},
                          {request_frame(kIndex, 1)}},
                         {"set_wheel_mode long: true, false, true, 0x10, 0x20, true",
                          [](F& f) {
                              return f.set_wheel_mode(true, false, true, 0x10, 0x20, true, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr);
                          },
                          {{0x0D, 0x10, 0x20}},
                          {request_frame(kIndex, 2, {0x0D, 0x10, 0x20})}},
                         {"set_wheel_mode short: true, true, 4, 8",
                          [](F& f) {
                              return f.set_wheel_mode(true, true, 4, 8, nullptr, nullptr, nullptr,
                                                      nullptr);
                          },
                          {{0x03, 0x04, 0x08}},
                          {request_frame(kIndex, 2, {0x03, 0x04, 0x08})}},
                         {"get_ratchet_switch_state",
                          [](F& f) { return f.get_ratchet_switch_state(nullptr); },
                          {{0x01}},
                          {request_frame(kIndex, 3)}},
                         {"get_analytics_data with no place for the data",
                          [](F& f) { return f.get_analytics_data(nullptr); },
                          {sixteen(1)},
                          {request_frame(kIndex, 4)}},
                     });
}

// A three-byte capability reply {0x05, 0x1F, 0x02} yields v0 5 from byte 0, the five flags from
// bits 0 to 4 of 0x1F, and v1 2 from byte 2.
TEST(HiResWheelFeature, DecodesCapabilityModeRatchetAndAnalytics) {
    auto device = make_device();
    auto wheel = device->make<Feature2121HiResWheel>(0x2121, kIndex);

    // A 3-byte reply: value2 beyond its end reads as 0.
    device->script(exact_reply({0x05, 0x1F, 0x02}));
    unsigned v0 = 9, v1 = 9, v2 = 9;
    bool f[5] = {};
    ASSERT_TRUE(wheel->get_wheel_capability(&v0, &f[0], &f[1], &f[2], &f[3], &f[4], &v1, &v2));
    EXPECT_EQ(std::make_tuple(v0, v1, v2), std::make_tuple(5u, 2u, 0u));
    EXPECT_TRUE(f[0] && f[1] && f[2] && f[3] && f[4]);

    // Bits 4-7 of the flags byte are not flags.
    device->script(exact_reply({0xFA, 0x11, 0x22}));
    bool m0 = true, m1 = false, m2 = true, m3 = false;
    unsigned mv0 = 0, mv1 = 0;
    // Outputs come in the order flag bits 0, 1 and 2, byte 1, byte 2, flag bit 3. So 0xFA (bits 1
    // and 3 set, bits 0 and 2 clear) gives false, true, false, 0x11, 0x22, true.
    ASSERT_TRUE(wheel->get_wheel_mode(&m0, &m1, &m2, &mv0, &mv1, &m3));
    EXPECT_EQ(std::make_tuple(m0, m1, m2, m3, mv0, mv1),
              std::make_tuple(false, true, false, true, 0x11u, 0x22u));

    // The device's echo of a new mode.
    device->script(exact_reply({0x05, 0x07, 0x09}));
    // The short form reads its two flags from bits 0 and 1 of the echo. 0x05 therefore gives true
    // and false, with bit 2 unread, and then 7 and 9 from bytes 1 and 2.
    ASSERT_TRUE(wheel->set_wheel_mode(false, false, 0, 0, &m0, &m1, &mv0, &mv1));
    EXPECT_EQ(std::make_tuple(m0, m1, mv0, mv1), std::make_tuple(true, false, 7u, 9u));

    // 0xFE sets every bit but bit 0 and still reads as off, so the ratchet state depends on bit 0
    // alone.
    device->script(exact_reply({0xFE, 0x00, 0x00}));
    bool state = true;
    ASSERT_TRUE(wheel->get_ratchet_switch_state(&state));
    EXPECT_FALSE(state);

    device->script(exact_reply(sixteen(0x40)));
    std::vector<Byte> data;
    ASSERT_TRUE(wheel->get_analytics_data(&data));
    EXPECT_EQ(data, sixteen(0x40));
}

// Each too-short reply fails with CommandResponseTooShort and writes no output. One capability
// byte is too short where the three above were enough, two mode bytes are too short where three
// are needed, and 15 analytics bytes are too short where 16 are needed.
TEST(HiResWheelFeature, ShortRepliesFailAndWriteNothing) {
    auto device = make_device();
    auto wheel = device->make<Feature2121HiResWheel>(0x2121, kIndex);
    unsigned value = 77;
    bool flag = true;
    std::vector<Byte> data{0xAA};
    struct Case {
        const char* what;
        Bytes reply;
        std::function<bool()> call;
    } cases[] = {
        {"capability of 1 byte",
         {0x05},
         [&] {
             return wheel->get_wheel_capability(&value, &flag, &flag, &flag, &flag, &flag, &value,
                                                &value);
         }},
        {"mode of 2 bytes",
         {0x0F, 0x01},
         [&] { return wheel->get_wheel_mode(&flag, &flag, &value, &value); }},
        {"mode echo of 2 bytes",
         {0x0F, 0x01},
         [&] { return wheel->set_wheel_mode(false, false, 1, 1, &flag, &flag, &value, &value); }},
        {"analytics of 15 bytes", Bytes(15, 0x11),
         [&] { return wheel->get_analytics_data(&data); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device->script(exact_reply(c.reply));
        // Resetting to Success before each call shows that the call itself set
        // CommandResponseTooShort.
        set_last_error_code(ErrorCode::Success);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    }
    // The sentinels 77, true and {0xAA} survive all four failed calls, because the outputs are
    // shared across cases.
    EXPECT_EQ(value, 77u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(data, Bytes{0xAA});
}

TEST(HiResWheelFeature, RequestFailuresPassThrough) {
    auto device = make_device();
    auto wheel = device->make<Feature2121HiResWheel>(0x2121, kIndex);
    expect_request_failures(
        device, kIndex,
        {
            {"get_wheel_capability", 0,
             [&] {
                 return wheel->get_wheel_capability(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr);
             }},
            {"get_wheel_mode", 1,
             [&] { return wheel->get_wheel_mode(nullptr, nullptr, nullptr, nullptr); }},
            {"set_wheel_mode", 2,
             [&] {
                 return wheel->set_wheel_mode(true, true, 1, 2, nullptr, nullptr, nullptr, nullptr);
             }},
            {"get_ratchet_switch_state", 3,
             [&] { return wheel->get_ratchet_switch_state(nullptr); }},
            {"get_analytics_data", 4, [&] { return wheel->get_analytics_data(nullptr); }},
        });
}

// With the configuration refused, set_wheel_mode fails and sends nothing, while
// reset_wheel_mode_async still sends function 2 with three zero bytes. The reset accepts a
// one-byte reply, and a device error makes its future throw PortixException.
TEST(HiResWheelFeature, SettingTheModeNeedsTheConfigurationButTheResetDoesNot) {
    auto device = make_device();
    auto wheel = device->make<Feature2121HiResWheel>(0x2121, kIndex);
    device->set_configured_result(false);
    EXPECT_FALSE(wheel->set_wheel_mode(true, true, 1, 2, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(device->frames().empty());

    device->script(FakeOutcome::payload({0x55}));
    EXPECT_NO_THROW(get_in_time(wheel->reset_wheel_mode_async()));
    EXPECT_EQ(device->frames(), std::vector<Bytes>{request_frame(kIndex, 2, {0x00, 0x00, 0x00})});

    device->script(FakeOutcome::device_error(5));
    EXPECT_THROW(get_in_time(wheel->reset_wheel_mode_async()), PortixException);
}

// Subscribes to all three event interfaces of 0x2121 and turns each callback into one text line in
// seen, so decoded values can be compared as strings.
class HiResWheelEvents : public Subscriber<IIFeature2121HiResWheel::Report>,
                         public Subscriber<IIFeature2121HiResWheel::SettingChange>,
                         public Subscriber<IIFeature2121HiResWheel::RatchetSwitch> {
public:
    void onGetAnalyticsData(unsigned id, std::vector<Byte> data) override {
        seen.push_back("analytics " + std::to_string(id) + " " + std::to_string(data.size()));
    }
    void onWheelMovement(bool a, unsigned b, int c, int d) override {
        seen.push_back("move " + std::to_string(a) + " " + std::to_string(b) + " " +
                       std::to_string(c) + " " + std::to_string(d));
    }
    void onSettingChange(unsigned id, bool f0, bool f1, bool f2, unsigned v0, unsigned v1,
                         bool f3) override {
        seen.push_back("setting " + std::to_string(id) + " " + std::to_string(f0) +
                       std::to_string(f1) + std::to_string(f2) + " " + std::to_string(v0) + " " +
                       std::to_string(v1) + " " + std::to_string(f3));
    }
    void onRatchetSwitch(bool on) override { seen.push_back("ratchet " + std::to_string(on)); }
    std::vector<std::string> seen;
};

// Movement reports put a flag in bit 4 and a count in the low four bits of byte 0, then two
// big-endian signed 16-bit values. So 0x13 FF FE 00 05 gives 1, 3, -2, 5. A sixth byte is ignored
// and four bytes are dropped.
TEST(HiResWheelFeature, EventsAndEchoes) {
    struct Case {
        const char* what;
        bool echo;
        unsigned index; // event index or function
        // A mode echo of 0x0D 0x10 0x20 gives flags 1, 0, 1 from bits 0 to 2, values 16 and 32,
        // and a last flag of 1 from bit 3. An echo shorter than three bytes, a 15-byte analytics
        // echo, event index 2 and an echo of function 1 all produce nothing.
        Bytes payload;
        std::vector<std::string> seen;
        std::vector<std::string> labels;
    } cases[] = {
        {"movement 13 FF FE 00 05",
         false,
         0,
         {0x13, 0xFF, 0xFE, 0x00, 0x05},
         {"move 1 3 -2 5"},
         {"Feature2121HiResWheel::Report::onWheelMovement"}},
        {"movement 80 00 mins",
         false,
         0,
         {0xEF, 0x80, 0x00, 0x7F, 0xFF, 0x99},
         {"move 0 15 -32768 32767"},
         {"Feature2121HiResWheel::Report::onWheelMovement"}},
        {"movement of 4 bytes", false, 0, {0x13, 0xFF, 0xFE, 0x00}, {}, {}},
        {"ratchet 01",
         false,
         1,
         {0x03},
         {"ratchet 1"},
         {"Feature2121HiResWheel::RatchetSwitch::onRatchetSwitch"}},
        {"ratchet without bytes", false, 1, {}, {}, {}},
        {"event index 2", false, 2, sixteen(0), {}, {}},
        {"mode echo",
         true,
         2,
         {0x0D, 0x10, 0x20},
         {"setting 3 101 16 32 1"},
         {"Feature2121HiResWheel::SettingChange::onSettingChange"}},
        {"mode echo of 2 bytes", true, 2, {0x0D, 0x10}, {}, {}},
        {"analytics echo",
         true,
         4,
         sixteen(0),
         {"analytics 3 16"},
         {"Feature2121HiResWheel::Report::onGetAnalyticsData"}},
        {"analytics echo of 15 bytes", true, 4, Bytes(15, 0), {}, {}},
        {"echo of function 1", true, 1, sixteen(0), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto wheel = device->make<Feature2121HiResWheel>(0x2121, kIndex);
        auto labels = std::make_shared<LabelExecutor>();
        HiResWheelEvents events;
        // Each Subscriber base declares its own subscribe, so the call must name the base; an
        // unqualified call would be ambiguous.
        events.Subscriber<IIFeature2121HiResWheel::Report>::subscribe(wheel, executor(labels));
        events.Subscriber<IIFeature2121HiResWheel::SettingChange>::subscribe(wheel,
                                                                             executor(labels));
        events.Subscriber<IIFeature2121HiResWheel::RatchetSwitch>::subscribe(wheel,
                                                                             executor(labels));
        if (c.echo) {
            // Echoes carry the id 3, which is the number that appears first in the expected
            // setting and analytics lines.
            wheel->onUnexpectedResponse(c.index, 3, c.payload);
        } else {
            wheel->onFeatureReport(c.index, c.payload);
        }
        EXPECT_EQ(events.seen, c.seen);
        EXPECT_EQ(labels->labels(), c.labels);
    }
}

// ---- 0x2130 -------------------------------------------------------------

TEST(RatchetWheelFeature, RequestsAndReplies) {
    using F = Feature2130RatchetWheel;
    // For 0x2130, function 0 reads the mode and function 1 sets it. The setter sends only the low
    // byte of its 16-bit argument, so 0x0105 goes out as 0x05.
    expect_frames<F>(0x2130, kIndex,
                     {
                         {"get_wheel_mode",
                          [](F& f) { return f.get_wheel_mode(nullptr); },
                          {{0x02}},
                          {request_frame(kIndex, 0)}},
                         {"set_wheel_mode(0x0105) sends the low byte",
                          [](F& f) { return f.set_wheel_mode(0x0105); },
                          {{}},
                          {request_frame(kIndex, 1, {0x05})}},
                     });
    auto device = make_device();
    auto wheel = device->make<F>(0x2130, kIndex);
    device->script(FakeOutcome::payload({0x02}));
    std::uint16_t mode = 0;
    ASSERT_TRUE(wheel->get_wheel_mode(&mode));
    EXPECT_EQ(mode, 2);
    expect_request_failures(device, kIndex,
                            {
                                {"get_wheel_mode", 0, [&] { return wheel->get_wheel_mode(&mode); }},
                                {"set_wheel_mode", 1, [&] { return wheel->set_wheel_mode(1); }},
                            });
    // The request failures leave mode at the 2 read earlier; a failed get writes nothing.
    EXPECT_EQ(mode, 2);
}

// A refused configuration blocks set_wheel_mode before any frame goes out. reset_wheel_mode_async
// bypasses that check, sends function 1 with 0x00, accepts an empty reply, and throws on a device
// error.
TEST(RatchetWheelFeature, SettingNeedsTheConfigurationButTheResetDoesNot) {
    auto device = make_device();
    auto wheel = device->make<Feature2130RatchetWheel>(0x2130, kIndex);
    device->set_configured_result(false);
    EXPECT_FALSE(wheel->set_wheel_mode(1));
    EXPECT_TRUE(device->frames().empty());
    device->script(FakeOutcome::payload({}));
    EXPECT_NO_THROW(get_in_time(wheel->reset_wheel_mode_async()));
    EXPECT_EQ(device->frames(), std::vector<Bytes>{request_frame(kIndex, 1, {0x00})});
    device->script(FakeOutcome::device_error(5));
    EXPECT_THROW(get_in_time(wheel->reset_wheel_mode_async()), PortixException);
}

class RatchetEvents : public Subscriber<IIFeature2130RatchetWheel::Report> {
public:
    void onWheelMovement(int a, int b) override {
        seen.push_back("move " + std::to_string(a) + " " + std::to_string(b));
    }
    void onModeChanged(unsigned id, std::uint16_t mode) override {
        seen.push_back("mode " + std::to_string(id) + " " + std::to_string(mode));
    }
    std::vector<std::string> seen;
};

// Unlike 0x2121, short ratchet payloads still produce events, with missing bytes read as 0. So
// 0x80 gives -128 and 0, and an empty report gives 0 and 0, each byte signed. A mode echo reports
// only byte 0, so 0x07 0x55 gives 7. Event index 1 and an echo of function 0 give nothing.
TEST(RatchetWheelFeature, EventsAndEchoes) {
    struct Case {
        const char* what;
        bool echo;
        unsigned index;
        Bytes payload;
        std::vector<std::string> seen;
        const char* label;
    } cases[] = {
        {"movement FF 01",
         false,
         0,
         {0xFF, 0x01},
         {"move -1 1"},
         "Feature2130RatchetWheel::Report::onWheelMovement"},
        {"movement 80",
         false,
         0,
         {0x80},
         {"move -128 0"},
         "Feature2130RatchetWheel::Report::onWheelMovement"},
        {"empty movement",
         false,
         0,
         {},
         {"move 0 0"},
         "Feature2130RatchetWheel::Report::onWheelMovement"},
        {"event index 1", false, 1, {0x01, 0x01}, {}, nullptr},
        {"mode echo 07",
         true,
         1,
         {0x07, 0x55},
         {"mode 4 7"},
         "Feature2130RatchetWheel::Report::onModeChanged"},
        {"empty mode echo",
         true,
         1,
         {},
         {"mode 4 0"},
         "Feature2130RatchetWheel::Report::onModeChanged"},
        {"echo of function 0", true, 0, {0x07}, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto wheel = device->make<Feature2130RatchetWheel>(0x2130, kIndex);
        auto labels = std::make_shared<LabelExecutor>();
        RatchetEvents events;
        events.subscribe(wheel, executor(labels));
        if (c.echo) {
            // The id 4 passed here is the first number in the expected mode lines.
            wheel->onUnexpectedResponse(c.index, 4, c.payload);
        } else {
            wheel->onFeatureReport(c.index, c.payload);
        }
        EXPECT_EQ(events.seen, c.seen);
        EXPECT_EQ(labels->labels(),
                  c.label ? std::vector<std::string>{c.label} : std::vector<std::string>{});
    }
}

// ---- 0x2150 -------------------------------------------------------------

TEST(ThumbwheelFeature, RequestsAndReplies) {
    using F = Feature2150Thumbwheel;
    // For 0x2150, functions 0 to 2 are info, get reporting and set reporting. The setter sends its
    // two arguments as two bytes, so (1, true) becomes 0x01 0x01.
    expect_frames<F>(
        0x2150, kIndex,
        {
            {"GetThumbwheelInfo",
             [](F& f) {
                 return f.GetThumbwheelInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
             },
             {{}},
             {request_frame(kIndex, 0)}},
            {"GetThumbwheelReporting",
             [](F& f) { return f.GetThumbwheelReporting(nullptr, nullptr, nullptr, nullptr); },
             {{}},
             {request_frame(kIndex, 1)}},
            {"SetThumbwheelReporting(1, true)",
             [](F& f) { return f.SetThumbwheelReporting(1, true); },
             {{}},
             {request_frame(kIndex, 2, {0x01, 0x01})}},
            {"SetThumbwheelReporting(0, false)",
             [](F& f) { return f.SetThumbwheelReporting(0, false); },
             {{}},
             {request_frame(kIndex, 2, {0x00, 0x00})}},
        });

    auto device = make_device();
    auto wheel = device->make<F>(0x2150, kIndex);
    // The eight-byte info reply decodes as big-endian 0x012C = 300 from bytes 0 to 1 and 0x000F =
    // 15 from bytes 2 to 3. Byte 4 gives the flag, and bits 0 to 3 of 0x0A give false, true,
    // false, true. Bytes 6 to 7 give 0x0064 = 100.
    device->script(exact_reply({0x01, 0x2C, 0x00, 0x0F, 0x01, 0x0A, 0x00, 0x64}));
    std::uint16_t v0 = 0, v1 = 0, v2 = 0;
    bool flag = false, c0 = true, c1 = false, c2 = true, c3 = false;
    ASSERT_TRUE(wheel->GetThumbwheelInfo(&v0, &v1, &flag, &c0, &c1, &c2, &c3, &v2));
    EXPECT_EQ(std::make_tuple(v0, v1, v2), std::make_tuple(300, 15, 100));
    EXPECT_EQ(std::make_tuple(flag, c0, c1, c2, c3),
              std::make_tuple(true, false, true, false, true));

    // A mode byte other than 0 or 1 fails only when the mode is asked for.
    std::uint8_t mode = 9;
    bool r0 = false, r1 = false, r2 = false;
    device->script(exact_reply({0x02, 0x07, 0x00}));
    // Mode byte 2 fails the call and leaves both mode and r0 untouched. With a null mode pointer
    // the same reply succeeds, and bits 0 to 2 of 0x07 set all three flags.
    EXPECT_FALSE(wheel->GetThumbwheelReporting(&mode, &r0, &r1, &r2));
    EXPECT_EQ(mode, 9);
    EXPECT_FALSE(r0);
    device->script(exact_reply({0x02, 0x07, 0x00}));
    ASSERT_TRUE(wheel->GetThumbwheelReporting(nullptr, &r0, &r1, &r2));
    EXPECT_TRUE(r0 && r1 && r2);
    device->script(exact_reply({0x01, 0x00, 0x00}));
    ASSERT_TRUE(wheel->GetThumbwheelReporting(&mode, &r0, &r1, &r2));
    EXPECT_EQ(mode, 1);
    EXPECT_FALSE(r0 || r1 || r2);
}

TEST(ThumbwheelFeature, ShortRepliesAndFailures) {
    auto device = make_device();
    auto wheel = device->make<Feature2150Thumbwheel>(0x2150, kIndex);
    std::uint16_t v0 = 5;
    // Seven bytes, one short of the eight the info reply used above, so the call fails and v0
    // keeps 5.
    device->script(exact_reply({0x01, 0x2C, 0x00, 0x0F, 0x01, 0x0A, 0x00}));
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(wheel->GetThumbwheelInfo(&v0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(v0, 5);
    expect_request_failures(
        device, kIndex,
        {
            {"GetThumbwheelInfo", 0,
             [&] {
                 return wheel->GetThumbwheelInfo(&v0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
             }},
            {"GetThumbwheelReporting", 1,
             [&] { return wheel->GetThumbwheelReporting(nullptr, nullptr, nullptr, nullptr); }},
            {"SetThumbwheelReporting", 2, [&] { return wheel->SetThumbwheelReporting(1, true); }},
        });

    // A separate unconfigured device shows that SetThumbwheelReporting is refused before sending
    // anything.
    auto unconfigured = make_device();
    auto refused = unconfigured->make<Feature2150Thumbwheel>(0x2150, kIndex);
    unconfigured->set_configured_result(false);
    EXPECT_FALSE(refused->SetThumbwheelReporting(1, true));
    EXPECT_TRUE(unconfigured->frames().empty());
}

// seen collects thumbwheel events. reporting is a promise because the reporting change arrives
// after a read-back request and may land after the injecting call returns. A promise can be set
// only once, so one such callback is expected per instance.
class ThumbwheelEvents : public Subscriber<IIFeature2150Thumbwheel::Event> {
public:
    void OnThumbwheelEvent(std::uint16_t a, unsigned b, std::uint8_t c, bool d, bool e,
                           bool f) override {
        seen.push_back("event " + std::to_string(a) + " " + std::to_string(b) + " " +
                       std::to_string(c) + " " + std::to_string(d) + std::to_string(e) +
                       std::to_string(f));
    }
    void OnThumbwheelReportingChanged(unsigned id, std::uint8_t mode, bool flag0) override {
        reporting.set_value("reporting " + std::to_string(id) + " " + std::to_string(mode) + " " +
                            std::to_string(flag0));
    }
    std::vector<std::string> seen;
    std::promise<std::string> reporting;
};

// 00 05 01 00 7F 0E gives 5 and 256 from big-endian bytes 0 to 1 and 2 to 3, and 127 from byte 4.
// Bits 1 to 3 of 0x0E give 1, 1, 1. With byte 5 at 0xF1 those three bits are clear, so the flags
// read 000. Five bytes and event index 1 give nothing.
TEST(ThumbwheelFeature, Events) {
    struct Case {
        const char* what;
        unsigned index;
        Bytes payload;
        std::vector<std::string> seen;
    } cases[] = {
        {"00 05 01 00 7F 0E", 0, {0x00, 0x05, 0x01, 0x00, 0x7F, 0x0E}, {"event 5 256 127 111"}},
        {"bits 0 and 4-7 of byte 5 are not passed",
         0,
         {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xF1},
         {"event 65535 65535 1 000"}},
        {"5 bytes", 0, {0x00, 0x05, 0x01, 0x00, 0x7F}, {}},
        {"event index 1", 1, {0x00, 0x05, 0x01, 0x00, 0x7F, 0x0E}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto wheel = device->make<Feature2150Thumbwheel>(0x2150, kIndex);
        auto labels = std::make_shared<LabelExecutor>();
        ThumbwheelEvents events;
        events.subscribe(wheel, executor(labels));
        wheel->onFeatureReport(c.index, c.payload);
        EXPECT_EQ(events.seen, c.seen);
        // One label is expected per delivered event, so an empty seen also means no label.
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(c.seen.size(),
                                           "Feature2150Thumbwheel::Event::OnThumbwheelEvent"));
    }
}

// The reporting echo with id 5 makes the feature issue a function 1 read. The scripted payload
// 0x01 0x01 then supplies mode 1 and flag 1, and both arrive with id 5 in the callback.
TEST(ThumbwheelFeature, AReportingEchoIsReadBackFromTheDevice) {
    auto device = make_device();
    auto wheel = device->make<Feature2150Thumbwheel>(0x2150, kIndex);
    auto labels = std::make_shared<LabelExecutor>();
    ThumbwheelEvents events;
    events.subscribe(wheel, executor(labels));
    auto reported = events.reporting.get_future();
    device->script(FakeOutcome::payload({0x01, 0x01}));
    // The echo's own bytes are not looked at.
    device->inject_unexpected_response(kIndex, 2, 5, {0x00, 0x00});
    // Waits on the future because the changed callback may come only after the read-back
    // completes, later than the injecting call.
    ASSERT_EQ(reported.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(reported.get(), "reporting 5 1 1");
    // The only frame sent is the read-back request; the echo itself triggers no write.
    EXPECT_EQ(device->frames(), std::vector<Bytes>{request_frame(kIndex, 1)});
    EXPECT_EQ(labels->labels(), std::vector<std::string>{
                                    "Feature2150Thumbwheel::Event::OnThumbwheelReportingChanged"});
}

} // namespace
} // namespace ffbtest::features
