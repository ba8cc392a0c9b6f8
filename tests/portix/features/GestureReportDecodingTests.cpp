// Gesture reports of 0x6501: the bit reader, bit-packed records decoded with
// the layouts the descriptor gives, and the echoes of other programs' enable,
// divert and parameter writes. Expected values are worked out by hand, bit by
// bit, from the wire formats.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/input/GestureBitReader.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/portix/features/GestureTestDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Report = IIFeature6501Gestures::GestureReport;
using GestureId = IIFeature6501Gestures::GestureId;
using EventType = IIFeature6501Gestures::EventType;

// Fields are read most significant bit first: 0xA5, which is 1010 0101, gives 1, then 010 = 2,
// then 0101 = 5. Bits past the end read as zero. A signed field takes its sign from its top bit,
// and a field wider than 32 bits keeps only its low 32.
TEST(GestureBitReader, ReadsFieldsBitExactly) {
    struct Read {
        unsigned width;
        bool is_signed;
        std::int32_t value;
    };
    // Width 0 reads a variable-length field. The expected values follow 4-bit groups whose top bit
    // says another group follows, lowest group first, with zig-zag for signed reads. 0xA3 0x50
    // gives groups 010 then 011, so 011 010 = 26, then 101 = 5. 0x23 gives 2 and 3, which zig-zag
    // to 1 and -2.
    struct Case {
        const char* what;
        Bytes data;
        std::vector<Read> reads;
    } cases[] = {
        {"bits within a byte", {0xA5}, {{1, false, 1}, {3, false, 2}, {4, true, 5}}},
        {"signed nibbles", {0xF0}, {{4, true, -1}, {4, true, 0}}},
        {"a byte straddling two", {0x12, 0x34}, {{4, false, 1}, {8, false, 0x23}, {4, false, 4}}},
        {"signed field cut by the end of the data", {0x80}, {{16, true, -32768}}},
        {"unsigned field past the end", {0xFF}, {{4, false, 15}, {12, false, 0xF00}}},
        {"wider than 32 bits keeps the low 32",
         {0x12, 0x34, 0x56, 0x78, 0x9A},
         {{40, false, 0x3456789A}}},
        {"width far beyond the data", {0x80}, {{255, true, 0}, {8, false, 0}}},
        {"variable length, zig-zag", {0x23}, {{0, true, 1}, {0, true, -2}}},
        {"variable length over groups", {0xA3, 0x50}, {{0, false, 26}, {0, false, 5}}},
        {"variable length past the data",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {{0, false, -1}, {0, false, 0}}},
        {"nothing to read", {}, {{0, true, 0}, {7, true, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts a fresh reader at the first bit of its data.
        GestureBitReader bits(c.data);
        for (const auto& r : c.reads) {
            EXPECT_EQ(bits.read(r.width, r.is_signed), r.value);
        }
    }
}

// Gives each value a leading space, so event strings read as a name followed by numbers.
std::string join(const std::vector<long long>& values) {
    std::string out;
    for (const auto v : values) {
        out += ' ' + std::to_string(v);
    }
    return out;
}

// Records every callback as one string of its name and arguments, in arrival order, so a test
// compares whole event sequences.
class GestureEvents : public Subscriber<Report> {
public:
    void OnGestureTriggerXY(unsigned g, GestureId id, EventType t, int x, int y) override {
        seen.push_back("XY" + join({g, id, t, x, y}));
    }
    void OnGestureDxDy(unsigned g, GestureId id, EventType t, int n, int a, int b, int c,
                       int d) override {
        seen.push_back("DxDy" + join({g, id, t, n, a, b, c, d}));
    }
    void OnGestureFingerStart(unsigned g, GestureId id, EventType t, int a0, int a1, int a2,
                              int a3) override {
        seen.push_back("Start" + join({g, id, t, a0, a1, a2, a3}));
    }
    void OnGestureFingerProgress(unsigned g, GestureId id, EventType t, int n, int a0, int a1,
                                 int a2, int a3) override {
        seen.push_back("Progress" + join({g, id, t, n, a0, a1, a2, a3}));
    }
    void OnGestureUnknown(unsigned g, GestureId id, EventType t, std::vector<Byte> data) override {
        seen.push_back("Unknown" + join({g, id, t}) + join({data.begin(), data.end()}));
    }
    void OnGestureEnabled(unsigned sw, unsigned g, bool on) override {
        seen.push_back("Enabled" + join({sw, g, on}));
    }
    void OnGestureDiverted(unsigned sw, unsigned g, bool on) override {
        seen.push_back("Diverted" + join({sw, g, on}));
    }
    void OnParamChange(unsigned sw, unsigned param, std::vector<Byte> value) override {
        seen.push_back("Param" + join({sw, param}) + join({value.begin(), value.end()}));
    }

    std::vector<std::string> seen;
    // Runs each job at once and keeps its label, so tests can see which callback each job was.
    std::shared_ptr<LabelExecutor> labels = std::make_shared<LabelExecutor>();
};

// Thirteen gestures, each with enable and divert bit at its own index; the
// comment gives the report type of the id.
std::vector<GestureDef> decode_gestures(Byte index_width) {
    // Only the first entry sets index_width, the selector width of every record; 0 makes the
    // selector variable length. Entries with no widths decode every field as variable length.
    std::vector<GestureDef> g = {
        {.id = 0x30, .index_width = index_width, .extra_codes = {0x2201, 0x2302, 0x2103}}, // 7
        {.id = 1, .widths = Bytes{12, 12}},                                                // 2
        {.id = 96, .widths = Bytes{8}},                                                    // 3
        {.id = 20, .widths = Bytes{8, 8}},                                                 // 4
        {.id = 80, .widths = Bytes{8, 8}},                                                 // 5
        {.id = 87, .widths = Bytes{8, 8}},                                                 // 6
        {.id = 21},                                                                        // 7
        {.id = 4},                                                                         // 2
        {.id = 90, .widths = Bytes{5, 7}, .count = 1},                                     // 3
        {.id = 30, .widths = Bytes{16, 16}},                                               // 4
        {.id = 31, .widths = Bytes{3, 5, 7}, .count = 1},                                  // 4
        {.id = 10, .widths = Bytes{40}},                                                   // 2
        {.id = 70, .widths = Bytes{255}},                                                  // 4
    };
    for (auto& def : g) {
        def.enable = true;
        def.divert = true;
    }
    return g;
}

// A device whose gestures all had their spec preparation, and a subscriber.
struct Decoding {
    // Ungrouped GetGestureDiverted is what prepares each gesture's spec. Without it, reports
    // decode to nothing, as NothingBeforeTheFirstSpecPreparation shows.
    explicit Decoding(Byte index_width) : d(decode_gestures(index_width)) {
        for (unsigned g = 0; g < 13; ++g) {
            EXPECT_TRUE(d.feature->GetGestureDiverted(g, nullptr, 0));
        }
        events.subscribe(d.feature, executor(events.labels));
    }
    GestureDevice d;
    GestureEvents events;
};

// A header holds the event type in its high nibble and the record length in its low. A selector of
// index_width bits then picks the gesture. In the first row, 0x23 is type 2 with length 3,
// selector 0x03 is gesture 3 with id 20, and 0xFF and 0x02 read as -1 and 2. A header or length of
// 0 ends the report, and a record longer than the bytes left is dropped.
TEST(GestureReports, RecordsDecodeWithTheDescribedLayouts) {
    struct Case {
        const char* what;
        Byte index_width;
        Bytes report;
        std::vector<std::string> events;
    } cases[] = {
        {"type 4, 8-bit fields", 8, {0x23, 0x03, 0xFF, 0x02}, {"DxDy 3 20 2 1 -1 2 0 0"}},
        {"type 5 moves the second value", 8, {0x23, 0x04, 0xFF, 0x02}, {"DxDy 4 80 2 1 -1 0 2 0"}},
        {"type 6 moves it further", 8, {0x23, 0x05, 0xFF, 0x02}, {"DxDy 5 87 2 1 -1 0 0 2"}},
        {"type 2, 12-bit fields straddling bytes after a 4-bit selector",
         4,
         {0x14, 0x1A, 0xBC, 0x12, 0x30},
         {"XY 1 1 1 2748 291"}},
        {"variable-length selector 0b0010 is gesture 1",
         0,
         {0x14, 0x2A, 0xBC, 0x12, 0x30},
         {"XY 1 1 1 2748 291"}},
        {"count and signed fields of 3, 5 and 7 bits",
         8,
         {0x23, 0x0A, 0xBD, 0x4A},
         {"DxDy 10 31 2 5 -3 37 0 0"}},
        {"finger start reads no count",
         8,
         {0x15, 0x08, 0xF8, 0x38, 0x0F, 0xC0},
         {"Start 8 90 1 -1 3 -64 63"}},
        {"finger progress reads the count with the first width",
         8,
         {0x25, 0x08, 0xF8, 0x38, 0x0F, 0xC0},
         {"Progress 8 90 2 31 0 -16 15 -32"}},
        {"record shorter than its fields", 8, {0x22, 0x09, 0xFF}, {"DxDy 9 30 2 1 -256 0 0 0"}},
        {"no widths: every field variable length", 8, {0x13, 0x07, 0xA3, 0x50}, {"XY 7 4 1 26 5"}},
        {"variable-length field running to the end",
         8,
         {0x1F, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF},
         {"XY 7 4 1 -1 0"}},
        {"40-bit fields keep their low 32 bits",
         8,
         {0x16, 0x0B, 0x12, 0x34, 0x56, 0x78, 0x9A},
         {"XY 11 10 1 878082202 0"}},
        {"255-bit fields reach far past the record",
         8,
         {0x12, 0x0C, 0x80},
         {"DxDy 12 70 1 1 0 0 0 0"}},
        {"unknown type hands out the data",
         8,
         {0x73, 0x06, 0xAB, 0xCD},
         {"Unknown 6 21 7 6 171 205"}},
        {"negative selector", 4, {0x11, 0xF0}, {}},
        {"selector beyond the divert map", 8, {0x12, 0x7F, 0x00}, {}},
        {"two records, then one longer than the rest",
         8,
         {0x23, 0x03, 0xFF, 0x02, 0x23, 0x04, 0xFF, 0x02, 0x2F, 0x01},
         {"DxDy 3 20 2 1 -1 2 0 0", "DxDy 4 80 2 1 -1 0 2 0"}},
        {"header 0 ends the report", 8, {0x00, 0x23, 0x03, 0xFF, 0x02}, {}},
        {"length 0 ends the report", 8, {0x20, 0x23, 0x03, 0xFF, 0x02}, {}},
    };
    // In the 12-bit row, selector 0001 is gesture 1, and the next 24 bits split into 0xABC = 2748
    // and 0x123 = 291, read unsigned. The finger-start row reads 5 bits, then 7 per field, from F8
    // 38 0F C0: 11111 = -1, 0000011 = 3, 1000000 = -64, 0111111 = 63.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Decoding f(c.index_width);
        // The report is handed straight to the feature, on the test's thread.
        f.d.feature->onFeatureReport(0, c.report);
        EXPECT_EQ(f.events.seen, c.events);
    }
}

TEST(GestureReports, EventsCarryTheirLabels) {
    Decoding f(8);
    f.d.device->inject_notification(
        kGestureIndex, 3,
        {0x23, 0x03, 0xFF, 0x02, 0x14, 0x01, 0x00, 0x00, 0x00, 0x15, 0x08, 0x00, 0x00, 0x00, 0x00});
    // One label per decoded record, in record order.
    EXPECT_EQ(
        f.events.labels->labels(),
        (std::vector<std::string>{"Feature6501Gestures::GestureReport::OnGestureDxDy",
                                  "Feature6501Gestures::GestureReport::OnGestureTriggerXY",
                                  "Feature6501Gestures::GestureReport::OnGestureFingerStart"}));
}

TEST(GestureEchoes, RoutedEchoesCarryTheirLabels) {
    GestureDevice d(decode_gestures(8));
    ASSERT_TRUE(d.feature->GetGestureInfo(12, nullptr));
    GestureEvents events;
    events.subscribe(d.feature, executor(events.labels));
    // These echo writes by software id 7: function 2 for enable, 4 for divert, 8 for a parameter.
    // Byte offset 0, one mask/value pair, and bit 0 set in both enable gesture 0.
    d.device->inject_unexpected_response(kGestureIndex, 2, 7, {0x00, 0x01, 0x01, 0x01});
    // A value byte of 0 reports gesture 0 as not diverted.
    d.device->inject_unexpected_response(kGestureIndex, 4, 7, {0x00, 0x01, 0x01, 0x00});
    // Parameter 2 gets the one byte 5, and 0xFF ends the list.
    d.device->inject_unexpected_response(kGestureIndex, 8, 7, {0x02, 0x05, 0xFF});
    EXPECT_EQ(events.seen,
              (std::vector<std::string>{"Enabled 7 0 1", "Diverted 7 0 0", "Param 7 2 5"}));
    EXPECT_EQ(events.labels->labels(),
              (std::vector<std::string>{"Feature6501Gestures::GestureReport::OnGestureEnabled",
                                        "Feature6501Gestures::GestureReport::OnGestureDiverted",
                                        "Feature6501Gestures::GestureReport::OnParamChange"}));
}

TEST(GestureReports, NothingBeforeTheFirstSpecPreparation) {
    GestureDevice d(decode_gestures(8));
    // Reading the descriptor prepares no spec.
    ASSERT_TRUE(d.feature->GetGestureInfo(12, nullptr));
    // Grouped diverts only note the preparation.
    const int group = d.feature->BeginGroup();
    EXPECT_TRUE(d.feature->SetGestureDiverted(3, true, group));
    EXPECT_TRUE(d.feature->GetGestureDiverted(3, nullptr, group));
    GestureEvents events;
    events.subscribe(d.feature, executor(events.labels));
    // With no prepared gesture, this report yields no event.
    d.feature->onFeatureReport(0, {0x23, 0x03, 0xFF, 0x02});
    EXPECT_TRUE(events.seen.empty());
}

// Reports and echoes keep arriving on the device's thread while a caller reads
// the descriptor gesture by gesture: each chunk grows the table the decoders
// read, and each spec preparation writes a record's layout. Run under
// ThreadSanitizer this shows any unguarded access; elsewhere a decoder
// reading a moved table may crash.
TEST(GestureReports, ArriveWhileACallerGrowsTheTable) {
    // All 120 gestures share id 20 (type 4) and 8-bit fields, and only gesture 0 sets the selector
    // width.
    constexpr unsigned kGestures = 120;
    std::vector<GestureDef> defs;
    for (unsigned g = 0; g < kGestures; ++g) {
        defs.push_back({.id = 20, // type 4
                        .enable = true,
                        .divert = true,
                        .index_width = g == 0 ? std::optional<Byte>(8) : std::nullopt,
                        .widths = Bytes{8, 8},
                        .extra_codes = {0x2101}});
    }
    GestureDevice d(defs);
    // Only gesture 0 is prepared before the thread starts, so it is the one report sure to decode.
    ASSERT_TRUE(d.feature->GetGestureDiverted(0, nullptr, 0));
    GestureEvents events;
    events.subscribe(d.feature, executor(events.labels));

    std::atomic<bool> done{false};
    std::atomic<bool> started{false};
    BoundedThread reports(
        [&] {
            // Each round sends a report for gesture g, plus enable, divert and parameter echoes
            // for g's bitmap byte or index, cycling through all 120 gestures.
            for (unsigned round = 0; !done.load(); ++round) {
                const auto g = static_cast<Byte>(round % kGestures);
                d.feature->onFeatureReport(0, {0x23, g, 0xFF, 0x02});
                d.feature->onUnexpectedResponse(2, 7, {static_cast<Byte>(g / 8), 0x01, 0xFF, 0x00});
                d.feature->onUnexpectedResponse(4, 7, {static_cast<Byte>(g / 8), 0x01, 0xFF, 0xFF});
                d.feature->onUnexpectedResponse(8, 7, {g, 0x5A, 0xFF});
                // Set after a full round, so the main thread prepares gestures only while reports
                // flow.
                started.store(true);
            }
        },
        "the report thread");
    if (eventually([&] { return started.load(); })) {
        // Preparing gestures 1 to 119 grows the table that the report thread is reading.
        for (unsigned g = 1; g < kGestures; ++g) {
            EXPECT_TRUE(d.feature->GetGestureDiverted(g, nullptr, 0)) << "gesture " << g;
        }
    } else {
        ADD_FAILURE() << "the report thread never finished a round";
    }
    // The report thread writes events.seen through the immediate executor, so it is stopped and
    // joined before that vector is read.
    done.store(true);
    reports.join();

    // The first round already found gesture 0 in the table.
    ASSERT_FALSE(events.seen.empty());
    EXPECT_EQ(events.seen.front(), "DxDy 0 20 2 1 -1 2 0 0");
}

// An echo payload starts with a byte offset, eight gestures per byte, then a pair count and
// mask/value pairs for consecutive bytes. Offset 1 with mask 0x05 and value 0x04 reports gesture 8
// off and gesture 10 on. Parameter echoes list an index and its value until 0xFF; here parameter 0
// took two bytes and parameter 2 one.
TEST(GestureEchoes, BitmapAndParameterEchoes) {
    struct Case {
        const char* what;
        unsigned function;
        Bytes payload;
        std::vector<std::string> events;
    } cases[] = {
        {"enable echo", 2, {0x01, 0x01, 0x05, 0x04}, {"Enabled 7 8 0", "Enabled 7 10 1"}},
        {"divert echo",
         4,
         {0x00, 0x02, 0x01, 0x01, 0x10, 0x00},
         {"Diverted 7 0 1", "Diverted 7 12 0"}},
        {"more pairs announced than carried", 2, {0x00, 0xFF, 0x01, 0x01}, {"Enabled 7 0 1"}},
        {"positions beyond the map", 2, {0xFF, 0x01, 0xFF, 0xFF}, {}},
        {"one byte", 4, {0x01}, {}},
        {"no pairs", 4, {0x00, 0x00, 0xFF, 0xFF}, {}},
        {"parameter echo",
         8,
         {0x00, 0xAA, 0xBB, 0x02, 0xCC, 0xFF, 0x01, 0x01, 0x02, 0x03},
         {"Param 7 0 170 187", "Param 7 2 204"}},
        {"parameter value cut short", 8, {0x02, 0xCC, 0x01, 0xAA}, {"Param 7 2 204"}},
        {"parameter index beyond the table", 8, {0x40, 0xAA, 0x00, 0x01, 0x02}, {}},
        {"read echo", 3, {0x00, 0x01, 0x01, 0x01}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GestureDevice d(decode_gestures(8));
        ASSERT_TRUE(d.feature->GetGestureInfo(12, nullptr));
        GestureEvents events;
        events.subscribe(d.feature, executor(events.labels));
        // The echo is handed straight to the feature as function c.function from software id 7.
        // The read echo, function 3, yields no event.
        d.feature->onUnexpectedResponse(c.function, 7, c.payload);
        EXPECT_EQ(events.seen, c.events);
    }
}

} // namespace
} // namespace ffbtest::features
