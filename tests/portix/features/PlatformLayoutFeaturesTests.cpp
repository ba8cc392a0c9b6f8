// Dual platform (0x4530), multi platform (0x4531) and keyboard layout
// (0x4540). Expected bytes are worked out by hand from the wire formats.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/input/Feature4530DualPlatform.hpp"
#include "features/input/Feature4531MultiPlatform.hpp"
#include "features/input/Feature4540KBLayout.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Checks the dual platform, multi platform and keyboard layout features against a fake device that
// records each frame sent and replays the outcome scripted before each call. Four things are
// checked: the request frame each call builds, how replies decode into the caller's outputs, that
// replies too short to decode fail with CommandResponseTooShort without writing any output, and
// that failed requests are reported. It also checks that platform-change notifications reach a
// subscriber. kIndex is the feature index the request frames of the first test are built with.
constexpr std::uint8_t kIndex = 11;

TEST(PlatformLayoutFeatures, RequestFrames) {
    unsigned layout = 0;
    // Each table row gives a label, the call, the replies scripted for it and the frames it must
    // send; request_frame takes the feature index, the function number and the parameter bytes, so
    // SetPlatform(2) is function 1 carrying the single byte 0x02.
    expect_frames<Feature4530DualPlatform>(0x4530, kIndex,
                                           {{"GetPlatform",
                                             [](auto& f) { return f.GetPlatform(nullptr); },
                                             {{0x81}},
                                             {request_frame(kIndex, 0)}},
                                            {"SetPlatform(2)",
                                             [](auto& f) { return f.SetPlatform(2); },
                                             {{}},
                                             {request_frame(kIndex, 1, {0x02})}}});
    // The multi platform functions run 0 to 3: GetPlatformSetting(1) is function 2 carrying
    // {0x01}, and SetPlatformSetting(1, 2) is function 3 carrying both bytes in argument order.
    expect_frames<Feature4531MultiPlatform>(
        0x4531, kIndex,
        {{"GetFeatureInfo",
          [](auto& f) {
              return f.GetFeatureInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
          },
          {{}},
          {request_frame(kIndex, 0)}},
         {"GetPlatformDescriptor(3)",
          [](auto& f) { return f.GetPlatformDescriptor(3, nullptr); },
          {{}},
          {request_frame(kIndex, 1, {0x03})}},
         {"GetPlatformSetting(1)",
          [](auto& f) {
              return f.GetPlatformSetting(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
          },
          {{}},
          {request_frame(kIndex, 2, {0x01})}},
         {"SetPlatformSetting(1, 2)",
          [](auto& f) { return f.SetPlatformSetting(1, 2); },
          {{}},
          {request_frame(kIndex, 3, {0x01, 0x02})}}});
    // GetLayout takes an unsigned by reference rather than a pointer, so the lambda captures
    // `layout` instead of passing nullptr.
    expect_frames<Feature4540KBLayout>(0x4540, kIndex,
                                       {{"GetLayout",
                                         [&](auto& f) { return f.GetLayout(layout); },
                                         {{0x0C}},
                                         {request_frame(kIndex, 0)},
                                         1}});
}

TEST(PlatformLayoutFeatures, RepliesDecode) {
    auto device = make_device();
    auto dual = device->make<Feature4530DualPlatform>(0x4530, 1);
    auto multi = device->make<Feature4531MultiPlatform>(0x4531, 2);
    auto layout = device->make<Feature4540KBLayout>(0x4540, 3);

    short platform = 0;
    // The platform byte is read unsigned: 0x81 gives 129, not -127.
    device->script(FakeOutcome::payload({0x81}));
    EXPECT_TRUE(dual->GetPlatform(&platform));
    EXPECT_EQ(platform, 129);
    device->script(exact_reply({}));
    EXPECT_FALSE(dual->SetPlatform(2)); // a reply frame too short to be one

    int first = 0;
    short v[6] = {};
    // GetFeatureInfo needs seven bytes: the first two form a signed big-endian 16-bit value (0xFF
    // 0xFE gives -2) and each of the next five becomes one short, read unsigned, so 0x85 gives
    // 133.
    device->script(exact_reply({0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04, 0x85}));
    EXPECT_TRUE(multi->GetFeatureInfo(&first, &v[0], &v[1], &v[2], &v[3], &v[4]));
    EXPECT_EQ(first, -2);
    EXPECT_EQ(std::vector<short>(v, v + 5), (std::vector<short>{1, 2, 3, 4, 133}));

    // GetPlatformSetting reads six single bytes into its six outputs, also unsigned, so 0xF5 gives
    // 245.
    device->script(exact_reply({0x00, 0x01, 0x02, 0x03, 0x04, 0xF5}));
    EXPECT_TRUE(multi->GetPlatformSetting(1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
    EXPECT_EQ(std::vector<short>(v, v + 6), (std::vector<short>{0, 1, 2, 3, 4, 245}));

    // The descriptor is handed back whole for both a 16-byte and a 20-byte reply; the 1, 2, 3...
    // ramp makes any trimming or reordering show up in the comparison.
    for (const std::size_t length : {16u, 20u}) {
        Bytes reply(length);
        for (std::size_t i = 0; i < length; ++i) {
            reply[i] = static_cast<Byte>(i + 1);
        }
        device->script(exact_reply(reply));
        Bytes descriptor;
        EXPECT_TRUE(multi->GetPlatformDescriptor(3, &descriptor));
        EXPECT_EQ(descriptor, reply);
    }

    unsigned out = 0;
    // The layout byte comes back as its plain value, 0x0C as 12.
    device->script(FakeOutcome::payload({0x0C}));
    EXPECT_TRUE(layout->GetLayout(out));
    EXPECT_EQ(out, 12u);
}

// Each reply is one byte shorter than its decoder reads; the outputs are seeded with 99, 9 and
// 0x42 so the checks show that nothing was written before the length was refused.
TEST(PlatformLayoutFeatures, ShortRepliesWriteNothing) {
    auto device = make_device();
    auto multi = device->make<Feature4531MultiPlatform>(0x4531, 2);
    int first = 99;
    short v[6] = {9, 9, 9, 9, 9, 9};
    device->script(exact_reply({0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_FALSE(multi->GetFeatureInfo(&first, &v[0], &v[1], &v[2], &v[3], &v[4]));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    device->script(exact_reply({0x00, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_FALSE(multi->GetPlatformSetting(1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(first, 99);
    EXPECT_EQ(std::vector<short>(v, v + 6), std::vector<short>(6, 9));

    Bytes descriptor{0x42};
    // Fifteen bytes is one short of the 16-byte descriptor accepted in RepliesDecode.
    device->script(exact_reply(Bytes(15, 0x01)));
    EXPECT_FALSE(multi->GetPlatformDescriptor(3, &descriptor));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(descriptor, Bytes{0x42});
}

TEST(PlatformLayoutFeatures, RequestFailuresPassThrough) {
    auto device = make_device();
    auto dual = device->make<Feature4530DualPlatform>(0x4530, 1);
    auto multi = device->make<Feature4531MultiPlatform>(0x4531, 2);
    auto layout = device->make<Feature4540KBLayout>(0x4540, 3);
    unsigned out = 0;
    // The function numbers given here match the frames checked in RequestFrames, e.g.
    // SetPlatformSetting is function 3 and GetLayout is function 0 on index 3.
    expect_request_failures(device, 1,
                            {{"GetPlatform", 0, [&] { return dual->GetPlatform(nullptr); }},
                             {"SetPlatform", 1, [&] { return dual->SetPlatform(1); }}});
    expect_request_failures(
        device, 2,
        {{"GetFeatureInfo", 0,
          [&] {
              return multi->GetFeatureInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
          }},
         {"GetPlatformDescriptor", 1, [&] { return multi->GetPlatformDescriptor(0, nullptr); }},
         {"SetPlatformSetting", 3, [&] { return multi->SetPlatformSetting(0, 0); }}});
    expect_request_failures(device, 3, {{"GetLayout", 0, [&] { return layout->GetLayout(out); }}});
}

// One subscriber takes both report interfaces; the two onPlatformChangeEvent overrides differ by
// arity, one short for 0x4530 and three for 0x4531, and both append to `seen` so delivery order
// can be checked.
class PlatformEvents : public Subscriber<IIFeature4530DualPlatform::Report>,
                       public Subscriber<IIFeature4531MultiPlatform::Report> {
public:
    void onPlatformChangeEvent(short p) override { seen.push_back("dual " + std::to_string(p)); }
    void onPlatformChangeEvent(short a, short b, short c) override {
        seen.push_back("multi " + std::to_string(a) + " " + std::to_string(b) + " " +
                       std::to_string(c));
    }
    std::vector<std::string> seen;
};

TEST(PlatformLayoutFeatures, PlatformChangeEvents) {
    auto device = make_device();
    auto dual = device->make<Feature4530DualPlatform>(0x4530, 1);
    auto multi = device->make<Feature4531MultiPlatform>(0x4531, 2);
    PlatformEvents events;
    auto labels = std::make_shared<LabelExecutor>();
    // The casts choose which base's subscribe is called, since the name is inherited from both
    // Subscriber bases and an unqualified call would be ambiguous.
    static_cast<Subscriber<IIFeature4530DualPlatform::Report>&>(events).subscribe(dual,
                                                                                  executor(labels));
    static_cast<Subscriber<IIFeature4531MultiPlatform::Report>&>(events).subscribe(
        multi, executor(labels));

    // Index 1, function 5 with byte 3 reaches the dual handler; index 2, function 0 gives three
    // values, with 0xF3 read unsigned as 243. The label executor records each handler's name in
    // the order the events were delivered.
    device->inject_notification(1, 5, {0x03});
    device->inject_notification(2, 0, {0x01, 0x02, 0xF3});
    EXPECT_EQ(events.seen, (std::vector<std::string>{"dual 3", "multi 1 2 243"}));
    EXPECT_EQ(labels->labels(), (std::vector<std::string>{
                                    "Feature4530DualPlatform::Report::onPlatformChangeEvent",
                                    "Feature4531MultiPlatform::Report::onPlatformChangeEvent"}));

    events.seen.clear();
    // The last error is reset before each call so the check proves the report itself set
    // CommandResponseTooShort: an empty payload is too short for the dual report and two bytes are
    // too short for the multi one, and neither reaches the subscriber.
    set_last_error_code(ErrorCode::Success);
    dual->onFeatureReport(0, {});
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    set_last_error_code(ErrorCode::Success);
    multi->onFeatureReport(0, {0x01, 0x02});
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_TRUE(events.seen.empty());
}

} // namespace
} // namespace ffbtest::features
