// Packed gestures (0x6500): its requests and the decoding of reports that
// pack several gesture records. Expected bytes are worked out by hand from
// the wire formats.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/input/Feature6500Gestures.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Report = IIFeature6500Gestures::Report;

// Drives the packed gestures feature against a scripted fake device: its requests and decoded
// replies, refusals of missing outputs, and the decoding of gesture reports into subscriber
// callbacks. A report payload is read as a run of records, each a two-byte id, then a byte whose
// high nibble is the event type and low nibble the count of data bytes that follow. The id chooses
// which callback fires, and zoom keeps a running total across steps. PackedEvents flattens each
// callback into one string so whole sequences can be compared.
constexpr std::uint8_t kIndex = 14;

TEST(PackedGestureFeature, RequestFrames) {
    int a = 0;
    int b = 0;
    int c = 0;
    std::uint16_t state = 0;
    Byte buffer[12] = {};
    // Each row gives the call, the replies scripted for it and the frames it must send.
    expect_frames<Feature6500Gestures>(0x6500, kIndex,
                                       {{"GetCount",
                                         [&](auto& f) { return f.GetCount(&a); },
                                         {{0x07}},
                                         {request_frame(kIndex, 0)},
                                         1},
                                        {"GetGestureAt(2)",
                                         [&](auto& f) { return f.GetGestureAt(2, &a, &b, &c); },
                                         {{0xFF, 0xFE, 0x01, 0x00, 0x09}},
                                         {request_frame(kIndex, 1, {0x02})},
                                         1}});
    // 0xFFFE read as signed 16-bit is -2, 0x0100 is 256, and the last byte gives 9.
    EXPECT_EQ(std::vector<int>({a, b, c}), (std::vector<int>{-2, 256, 9}));
    // GetGestureState sends the id as two big-endian bytes, SetGestureState adds the new state
    // byte, GetGestureData adds its 16-bit argument, and the two reserved calls send nothing.
    expect_frames<Feature6500Gestures>(
        0x6500, kIndex,
        {{"GetGestureState(0x7B02)",
          [&](auto& f) { return f.GetGestureState(0x7B02, &state); },
          {{0x00, 0x00, 0x05}},
          {request_frame(kIndex, 2, {0x7B, 0x02})}},
         {"SetGestureState(0x7101, 1)",
          [](auto& f) { return f.SetGestureState(0x7101, 1); },
          {{}},
          {request_frame(kIndex, 3, {0x71, 0x01, 0x01})}},
         {"GetGestureData(0x7801, 0x0102)",
          [&](auto& f) { return f.GetGestureData(0x7801, 0x0102, buffer, sizeof buffer); },
          {{}},
          {request_frame(kIndex, 4, {0x78, 0x01, 0x01, 0x02})}},
         {"Reserved5", [](auto& f) { return f.Reserved5(); }, {}, {}},
         {"Reserved6", [](auto& f) { return f.Reserved6(); }, {}, {}}});
    EXPECT_EQ(state, 5);
}

TEST(PackedGestureFeature, RefusalsAndShortReplies) {
    auto device = make_device();
    auto g = device->make<Feature6500Gestures>(0x6500, kIndex);
    int a = 0;
    // Null output pointers, and a null buffer of size zero, are refused before anything is sent.
    EXPECT_FALSE(g->GetCount(nullptr));
    EXPECT_FALSE(g->GetGestureAt(0, &a, nullptr, &a));
    EXPECT_FALSE(g->GetGestureData(1, 2, nullptr, 0));
    EXPECT_TRUE(device->frames().empty());

    // GetGestureAt needs five reply bytes, two each for the first two values and one for the
    // third, so four are too short.
    device->script(exact_reply({0x01, 0x02, 0x03, 0x04}));
    EXPECT_FALSE(g->GetGestureAt(0, &a, &a, &a));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
}

TEST(PackedGestureFeature, GestureDataStaysInTheCallersBuffer) {
    auto device = make_device();
    auto g = device->make<Feature6500Gestures>(0x6500, kIndex);
    // Bytes 0x10 to 0x1F make each copied offset visible.
    Bytes reply(16);
    for (std::size_t i = 0; i < reply.size(); ++i) {
        reply[i] = static_cast<Byte>(0x10 + i);
    }
    Byte buffer[14];
    std::fill(std::begin(buffer), std::end(buffer), Byte{0xEE});
    device->script(exact_reply(reply));
    // The data starts at reply byte 4, so the buffer gets 0x14 to 0x1F and its last two bytes keep
    // 0xEE.
    EXPECT_TRUE(g->GetGestureData(1, 2, buffer, 12));
    EXPECT_EQ(Bytes(buffer, buffer + 14), (Bytes{0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,
                                                 0x1C, 0x1D, 0x1E, 0x1F, 0xEE, 0xEE}));
    // A smaller buffer gets only what fits.
    std::fill(std::begin(buffer), std::end(buffer), Byte{0xEE});
    device->script(exact_reply(reply));
    // With size 3 only three bytes are written, and byte 3 keeps 0xEE.
    EXPECT_TRUE(g->GetGestureData(1, 2, buffer, 3));
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0x14, 0x15, 0x16, 0xEE}));
}

class PackedEvents : public Subscriber<Report> {
public:
    void OnGestureScrollEvent(Report::GestureId id, Report::EventType t, int p, int q,
                              int r) override {
        add("scroll", {id, t, p, q, r});
    }
    void OnGestureZoomEvent(Report::GestureId id, Report::EventType t, int a, int b, int s,
                            int v) override {
        add("zoom", {id, t, a, b, s, v});
    }
    void OnGestureTapEvent(Report::GestureId id, Report::EventType t) override {
        add("tap", {id, t});
    }
    void OnGestureSwipeEvent(Report::GestureId id, Report::EventType t, int x, int y, int z,
                             Report::Direction d) override {
        add("swipe", {id, t, x, y, z, d});
    }
    void OnGestureRotateEvent(Report::GestureId id, Report::EventType t, int a, int b, int s,
                              int v) override {
        add("rotate", {id, t, a, b, s, v});
    }
    // Writes the callback name and its arguments, enums included, as one space-separated line.
    void add(const char* what, std::vector<long long> values) {
        std::string s = what;
        for (auto v : values) {
            s += ' ' + std::to_string(v);
        }
        seen.push_back(s);
    }
    std::vector<std::string> seen;
};

// Zero-fills to 16 bytes, so the records are followed by zeros as in the padded cases.
Bytes padded(Bytes b) {
    b.resize(16, 0x00);
    return b;
}

TEST(PackedGestureFeature, ReportsDecode) {
    struct Case {
        // Ids starting 0x71 reach tap, 0x78 scroll, 0x79 and 0x7A swipe, 0x7B zoom and 0x7C
        // rotate; the id is passed on whole, so 0x7B02 prints as 31490.
        const char* what;
        // Zoom keeps its start value in the fifth field and a running total in the sixth: 16, then
        // 16 + (-16) = 0. On event type 3, rotate repeats its last values while swipe and scroll
        // report zeros.
        std::vector<Bytes> reports;
        // Swipe reads signed 16-bit values as far as its data bytes reach, then a direction: -5,
        // 5, 7 gave 3 with a left swipe, and 4, -5 with z left 0 gave 2 with a down swipe.
        std::vector<std::string> events;
        // Text the decoder is expected to print to standard output for the case.
        std::string printed;
    } cases[] = {
        {"zoom start and step",
         {padded({0x7B, 0x02, 0x12, 0x00, 0x10}), padded({0x7B, 0x02, 0x22, 0xFF, 0xF0})},
         {"zoom 31490 1 0 0 16 16", "zoom 31490 2 0 0 16 0"},
         ""},
        {"rotate phase 3 keeps the values",
         {padded({0x7C, 0x02, 0x12, 0xFF, 0xFE}), padded({0x7C, 0x02, 0x32, 0x00, 0x05})},
         {"rotate 31746 1 0 0 -2 -2", "rotate 31746 3 0 0 -2 -2"},
         ""},
        {"swipe left, then phase 3",
         {padded({0x79, 0x02, 0x15, 0xFF, 0xFB, 0x00, 0x05, 0x07}),
          padded({0x79, 0x02, 0x35, 0x01, 0x01, 0x01, 0x01, 0x01})},
         {"swipe 30978 1 -5 5 7 3", "swipe 30978 3 0 0 0 3"},
         "=> starting a left swipe\n"},
        {"swipe down",
         {padded({0x7A, 0x41, 0x14, 0x00, 0x04, 0xFF, 0xFB})},
         {"swipe 31297 1 4 -5 0 2"},
         "=> starting a down swipe\n"},
        {"scroll with two data bytes",
         {padded({0x78, 0x01, 0x22, 0x01, 0x00, 0x09, 0x09})},
         {"scroll 30721 2 256 0 0"},
         "additional uncompressed packet coming up!\n"},
        {"tap and unknown id chained",
         {padded({0x71, 0x01, 0x10, 0x12, 0x34, 0x10, 0x78, 0x02, 0x35, 0x01})},
         {"tap 28929 1", "scroll 30722 3 0 0 0"},
         "additional uncompressed packet coming up!\nadditional uncompressed packet coming up!\n"},
        {"two records",
         {padded({0x71, 0x01, 0x10, 0x78, 0x02, 0x25, 0xFF, 0xFF, 0x00, 0x02, 0x03})},
         {"tap 28929 1", "scroll 30722 2 -1 2 3"},
         "additional uncompressed packet coming up!\n"},
        {"record longer than the payload", {{0x78, 0x01, 0x25, 0x01, 0x02}}, {}, ""},
        {"payload shorter than a record", {{0x71, 0x01, 0x10}}, {}, ""},
        {"unpadded payload ends after its last record",
         {{0x71, 0x01, 0x11, 0x00}},
         {"tap 28929 1"},
         ""},
    };
    // A record longer than its payload and a bare three-byte payload deliver nothing, while the
    // unpadded four-byte tap record still decodes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto g = device->make<Feature6500Gestures>(0x6500, kIndex);
        PackedEvents events;
        // Callbacks run during onFeatureReport, so the events are already recorded when the loop
        // ends.
        events.subscribe(g, immediate_executor());
        // Decoding prints to standard output, which is captured to compare with the case's
        // expected text.
        testing::internal::CaptureStdout();
        for (const auto& r : c.reports) {
            g->onFeatureReport(0, r);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(events.seen, c.events);
    }
}

TEST(PackedGestureFeature, RunningZoomWrapsInsteadOfOverflowing) {
    auto device = make_device();
    auto g = device->make<Feature6500Gestures>(0x6500, kIndex);
    PackedEvents events;
    // ProcessReport is called directly; the start record sets 32767 as both the start value and
    // the total.
    g->ProcessReport(0, padded({0x7B, 0x02, 0x12, 0x7F, 0xFF}));
    for (int i = 0; i < 65538; ++i) {
        g->ProcessReport(0, padded({0x7B, 0x02, 0x22, 0x7F, 0xFF}));
    }
    // Subscribing only now keeps the events of the 65538 earlier steps out of seen, so just the
    // final step is recorded.
    events.subscribe(g, immediate_executor());
    g->ProcessReport(0, padded({0x7B, 0x02, 0x22, 0x00, 0x00}));
    // 32767 * 65539 = 2147516413, which wraps to -2147450883.
    EXPECT_EQ(events.seen, std::vector<std::string>{"zoom 31490 2 0 0 32767 -2147450883"});
}

TEST(PackedGestureFeature, LabelsAndRouting) {
    auto device = make_device();
    auto g = device->make<Feature6500Gestures>(0x6500, kIndex);
    PackedEvents events;
    auto labels = std::make_shared<LabelExecutor>();
    events.subscribe(g, executor(labels));
    testing::internal::CaptureStdout();
    // This notification is sent with event 5 and is still decoded as a tap.
    device->inject_notification(kIndex, 5, {0x71, 0x01, 0x10});
    device->inject_notification(kIndex, 0, {0x78, 0x01, 0x10});
    device->inject_notification(kIndex, 0, {0x79, 0x03, 0x10});
    device->inject_notification(kIndex, 0, {0x7B, 0x02, 0x10});
    device->inject_notification(kIndex, 0, {0x7C, 0x02, 0x10});
    // The printed text is discarded; only the callbacks reached matter here.
    testing::internal::GetCapturedStdout();
    // One label per callback, in order, shows that each id family reached its own callback.
    EXPECT_EQ(labels->labels(),
              (std::vector<std::string>{"Feature6500Gestures::Report::OnGestureTapEvent",
                                        "Feature6500Gestures::Report::OnGestureScrollEvent",
                                        "Feature6500Gestures::Report::OnGestureSwipeEvent",
                                        "Feature6500Gestures::Report::OnGestureZoomEvent",
                                        "Feature6500Gestures::Report::OnGestureRotateEvent"}));
}

} // namespace
} // namespace ffbtest::features
