// Gesture flags (0x6010, 0x6012) and touchpad raw XY (0x6100). Expected
// bytes are worked out by hand from the wire formats.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/input/Feature6010Gestures.hpp"
#include "features/input/Feature6012Gestures.hpp"
#include "features/input/Feature6100TouchPadRawXY.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Flags8 = IIFeature6010Gestures::GestureFlags;
using Flags4 = IIFeature6012Gestures::GestureFlags;
using XY = IIFeature6100TouchPadRawXY::DualXYData;

// Checks the gesture-flag features 0x6010 and 0x6012 and the touchpad raw XY feature 0x6100
// against a scripted fake device, with every feature placed at one feature index. Each table pairs
// a call with a hand-built reply payload and the exact request frame it must send, then the
// decoded values are checked. A fresh device in the same test then covers replies that are too
// short. The 0x6100 tests subscribe a recorder through a LabelExecutor, so notifications are
// decoded, delivered and labelled in order, and they show that the coordinate layout depends on
// the mode last set through SetMode.
constexpr std::uint8_t kIndex = 13;

// Writes flag0 first, so the string reads like the wire byte from its top bit down: 0xA0 gives
// "10100000".
std::string bits(const Flags8& f) {
    std::string s;
    for (bool b : {f.flag0, f.flag1, f.flag2, f.flag3, f.flag4, f.flag5, f.flag6, f.flag7}) {
        s += b ? '1' : '0';
    }
    return s;
}

// For 0x6012 only the low nibble counts, with flag0 as its top bit, so 0xF5 gives "0101" and the
// high nibble is dropped.
std::string bits(const Flags4& f) {
    std::string s;
    for (bool b : {f.flag0, f.flag1, f.flag2, f.flag3}) {
        s += b ? '1' : '0';
    }
    return s;
}

// GetGestures sends function 0 with one zero parameter and fills four flag sets from four reply
// bytes. SetGestures sends function 1 with its single set packed into one byte.
TEST(GestureFlagFeatures, RequestsAndReplies) {
    Flags8 f8[4];
    Flags4 f4[4];
    expect_frames<Feature6010Gestures>(
        0x6010, kIndex,
        {{"GetGestures",
          [&](auto& f) { return f.GetGestures(f8[0], f8[1], f8[2], f8[3]); },
          {{0xA0, 0x00, 0xFF, 0x01}},
          {request_frame(kIndex, 0, {0x00})}},
         {"SetGestures(first)",
          [](auto& f) { return f.SetGestures(Flags8{.flag0 = true}); },
          {{}},
          {request_frame(kIndex, 1, {0x80})}},
         {"SetGestures(last)",
          [](auto& f) { return f.SetGestures(Flags8{.flag7 = true}); },
          {{}},
          {request_frame(kIndex, 1, {0x01})}}});
    // flag0 maps to 0x80 and flag7 to 0x01, the same bits the SetGestures frames above carry. 0xFF
    // sets every flag.
    EXPECT_EQ((std::vector<std::string>{bits(f8[0]), bits(f8[1]), bits(f8[2]), bits(f8[3])}),
              (std::vector<std::string>{"10100000", "00000000", "11111111", "00000001"}));
    expect_frames<Feature6012Gestures>(
        0x6012, kIndex,
        {{"GetGestures",
          [&](auto& f) { return f.GetGestures(f4[0], f4[1], f4[2], f4[3]); },
          {{0xF5, 0x08, 0x00, 0x0F}},
          {request_frame(kIndex, 0, {0x00})}},
         {"SetGestures(first)",
          [](auto& f) { return f.SetGestures(Flags4{.flag0 = true}); },
          {{}},
          {request_frame(kIndex, 1, {0x08})}}});
    // SetGestures of 0x6012 packs flag0 into 0x08, the same bit GetGestures reads it from.
    EXPECT_EQ((std::vector<std::string>{bits(f4[0]), bits(f4[1]), bits(f4[2]), bits(f4[3])}),
              (std::vector<std::string>{"0101", "1000", "0000", "1111"}));

    // exact_reply sends the three bytes unpadded, one short of the four bytes GetGestures reads.
    // SetGestures also checks the reply length and fails with the same code.
    auto device = make_device();
    auto g = device->make<Feature6010Gestures>(0x6010, kIndex);
    device->script(exact_reply({0x01, 0x02, 0x03}));
    EXPECT_FALSE(g->GetGestures(f8[0], f8[1], f8[2], f8[3]));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    device->script(exact_reply({0x01, 0x02, 0x03}));
    EXPECT_FALSE(g->SetGestures(Flags8{}));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
}

TEST(TouchPadRawXYFeature, RequestsAndReplies) {
    IIFeature6100TouchPadRawXY::TouchPadInfo info;
    std::uint8_t mode = 0;
    Bytes block;
    // Words are big-endian: 0x12,0x34 gives word0 = 0x1234. Byte 9 is 0xFF, yet bit9 reads as 1.
    // The 0xAA bytes at offsets 10 and 11 are not checked.
    Bytes info_reply{0x12, 0x34, 0x56, 0x78, 4, 5, 6, 7, 8, 0xFF, 0xAA, 0xAA, 12, 0xAB, 0xCD, 15};
    expect_frames<Feature6100TouchPadRawXY>(0x6100, kIndex,
                                            {{"GetTouchPadInfo",
                                              [&](auto& f) { return f.GetTouchPadInfo(&info); },
                                              {info_reply},
                                              {request_frame(kIndex, 0)}},
                                             {"GetMode",
                                              [&](auto& f) { return f.GetMode(&mode); },
                                              {{0x41}},
                                              {request_frame(kIndex, 1)}},
                                             {"SetMode(0x41)",
                                              [](auto& f) { return f.SetMode(0x41); },
                                              {{}},
                                              {request_frame(kIndex, 2, {0x41})}},
                                             {"GetSettingsBlock",
                                              [&](auto& f) { return f.GetSettingsBlock(&block); },
                                              {{1, 2, 3, 4, 5, 6}},
                                              {request_frame(kIndex, 3)}},
                                             {"SetSettingsBlock",
                                              [](auto& f) {
                                                  // Six parameters make the frame ten bytes long,
                                                  // which is past seven, so request_frame gives it
                                                  // report id 0x11.
                                                  return f.SetSettingsBlock({1, 2, 3, 4, 5, 6});
                                              },
                                              {{}},
                                              {request_frame(kIndex, 4, {1, 2, 3, 4, 5, 6})}}});
    EXPECT_EQ(
        std::vector<int>({info.word0, info.word2, info.byte4, info.byte5, info.byte6, info.byte7,
                          info.byte8, info.bit9, info.byte12, info.word13, info.byte15}),
        (std::vector<int>{0x1234, 0x5678, 4, 5, 6, 7, 8, 1, 12, 0xABCD, 15}));
    EXPECT_EQ(mode, 0x41);
    // The six-byte settings reply keeps only its first five bytes, while SetSettingsBlock sends
    // all six.
    EXPECT_EQ(block, (Bytes{1, 2, 3, 4, 5}));

    auto device = make_device();
    auto pad = device->make<Feature6100TouchPadRawXY>(0x6100, kIndex);
    // Fifteen bytes are one short of the sixteen the info decoder reads. The call fails even with
    // a null out pointer, so the length is checked whatever the pointer is.
    device->script(exact_reply(Bytes(15, 0x01)));
    EXPECT_FALSE(pad->GetTouchPadInfo(nullptr));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    device->script(exact_reply({1, 2, 3, 4}));
    // Four bytes are one short of the five-byte block.
    EXPECT_FALSE(pad->GetSettingsBlock(&block));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    // Clearing the recorded requests first lets the empty frames() check show that a four-byte
    // block is refused with Vxp20InvalidArgument before any request goes out.
    device->clear_requests();
    EXPECT_FALSE(pad->SetSettingsBlock({1, 2, 3, 4}));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20InvalidArgument);
    EXPECT_EQ(device->set_configured_calls().size(), 1u);
    EXPECT_TRUE(device->frames().empty());
}

// Keeps decoded XY reports in data and names the other two events in seen, so the payloads and
// order of all three callbacks can be compared.
class PadEvents : public Subscriber<IIFeature6100TouchPadRawXY::Report> {
public:
    void onDualXYData(XY d) override { data.push_back(d); }
    void onModeChanged(unsigned sw) override { seen.push_back("mode " + std::to_string(sw)); }
    void onGestureHandledByDevice() override { seen.push_back("handled"); }
    std::vector<XY> data;
    std::vector<std::string> seen;
};

// A sixteen-byte XY report in which only byte 2, byte 3 (the first X word) and byte 11 (the high
// byte of the second Y word) vary. Bytes 4 and 5 hold 0x1FFE, byte 8 is 0x9B and byte 15 is 0xC7.
Bytes xy_report(Byte p2, Byte p3, Byte p11) {
    return {0x01, 0x02, p2, p3, 0x1F, 0xFE, 6, 7, 0x9B, 0x00, 0x05, p11, 0x00, 13, 14, 0xC7};
}

// Five reports are sent: two in the starting layout, one after a GetMode that changes nothing, and
// two after SetMode(0x41).
TEST(TouchPadRawXYFeature, CoordinatesFollowTheMode) {
    auto device = make_device();
    auto pad = device->make<Feature6100TouchPadRawXY>(0x6100, kIndex);
    PadEvents events;
    auto labels = std::make_shared<LabelExecutor>();
    events.subscribe(pad, executor(labels));

    device->inject_notification(kIndex, 0, xy_report(0x3F, 0xFF, 0x20));
    device->inject_notification(kIndex, 0, xy_report(0x5F, 0xFF, 0x00));
    // GetMode without an out pointer leaves the layout alone.
    device->script(FakeOutcome::payload({0x41}));
    EXPECT_TRUE(pad->GetMode(nullptr));
    device->inject_notification(kIndex, 0, xy_report(0x3F, 0xFF, 0x20));
    device->script(FakeOutcome::payload({}));
    EXPECT_TRUE(pad->SetMode(0x41));
    device->inject_notification(kIndex, 0, xy_report(0x3F, 0xFF, 0x20));
    device->inject_notification(kIndex, 0, xy_report(0x7F, 0xFF, 0x20));
    ASSERT_EQ(events.data.size(), 5u);

    // Starting layout, traced: the X word 0x3FFF gives x1Top 0 from bit 14, x1Flag 1 from bit 13,
    // and x1 = -1 as a 13-bit signed value from 0x1FFF. 0x1FFE gives y1 = -2 with flag 0. 0x9B
    // gives high8 = 9 and flag bits 1,1,0,1 from 0xB. 0x2000 gives y2Flag 1 and y2 0. 0xC7 splits
    // into 12 and 7.
    const XY& a = events.data[0];
    EXPECT_EQ(
        std::vector<int>({a.word0,     a.x1Top,     a.x1,     a.x1Flag, a.y1Top,     a.y1,
                          a.y1Flag,    a.byte6,     a.byte7,  a.high8,  a.flag8Bit0, a.flag8Bit1,
                          a.flag8Bit2, a.flag8Bit3, a.x2,     a.y2Top,  a.y2,        a.y2Flag,
                          a.byte13,    a.byte14,    a.high15, a.low15}),
        (std::vector<int>{0x0102, 0, -1, 1, 0, -2, 0, 6,  7,  9,  1,
                          1,      0, 1,  5, 0, 0,  1, 13, 14, 12, 7}));
    // 0x5FFF moves the set bit from 13 to 14, so x1Top becomes 1 and x1Flag becomes 0, while x1
    // stays -1.
    EXPECT_EQ(std::vector<int>({events.data[1].x1Top, events.data[1].x1, events.data[1].x1Flag}),
              (std::vector<int>{1, -1, 0}));
    EXPECT_EQ(std::vector<int>({events.data[2].x1, events.data[2].x1Flag}),
              (std::vector<int>{-1, 1}));
    // After SetMode(0x41), the same 0x3FFF yields no x1Flag. y1 keeps 0x1FFE as 8190 instead of
    // -2, and 0x2000 no longer sets y2Flag.
    EXPECT_EQ(std::vector<int>({events.data[3].x1, events.data[3].x1Flag, events.data[3].y2Flag,
                                events.data[3].y1}),
              (std::vector<int>{-1, 0, 0, 0x1FFE}));
    // In this layout x1 is a 14-bit signed value: 0x7FFF keeps 0x3FFF, and 0x3FFF minus 0x4000 is
    // -1.
    EXPECT_EQ(events.data[4].x1, 0x3FFF - 0x4000);
}

// Only one XY report reaches the recorder. So neither the event-2 notification nor the
// fifteen-byte report passed straight to onFeatureReport is decoded as XY data.
TEST(TouchPadRawXYFeature, OtherEventsAndEchoes) {
    auto device = make_device();
    auto pad = device->make<Feature6100TouchPadRawXY>(0x6100, kIndex);
    PadEvents events;
    auto labels = std::make_shared<LabelExecutor>();
    events.subscribe(pad, executor(labels));
    device->inject_notification(kIndex, 1, {});
    device->inject_notification(kIndex, 2, xy_report(0, 0, 0));
    pad->onFeatureReport(0, Bytes(15, 0x00));
    device->inject_unexpected_response(kIndex, 2, 9, {0x41});
    device->inject_unexpected_response(kIndex, 4, 9, {0x41});
    device->inject_notification(kIndex, 0, xy_report(0x3F, 0xFF, 0x20));
    // Event 1 with an empty payload reaches onGestureHandledByDevice, and exactly one mode change,
    // carrying 9, is seen.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"handled", "mode 9"}));
    // The echoed mode change leaves the decoder's layout alone.
    ASSERT_EQ(events.data.size(), 1u);
    EXPECT_TRUE(events.data[0].x1Flag);
    // The labels list every job in posting order, one per delivered callback.
    EXPECT_EQ(labels->labels(), (std::vector<std::string>{
                                    "Feature6100TouchPadRawXY::Report::onGestureHandledByDevice",
                                    "Feature6100TouchPadRawXY::Report::onModeChanged",
                                    "Feature6100TouchPadRawXY::Report::onDualXYData"}));
}

} // namespace
} // namespace ffbtest::features
