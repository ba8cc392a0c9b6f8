// Pointer tuning: motion scaling (0x2205), angle snapping (0x2230), surface
// tuning (0x2240), hybrid tracking (0x2400) and analysis mode (0x2250).
// Expected bytes are worked out by hand from the wire formats.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/input/Feature2205PointerMotionScaling.hpp"
#include "features/input/Feature2230AngleSnapping.hpp"
#include "features/input/Feature2240SurfaceTuning.hpp"
#include "features/input/Feature2250AnalysisMode.hpp"
#include "features/input/Feature2400HybridTracking.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

constexpr std::uint8_t kIndex = 0x0E;

// Each expect_frames row pairs an operation name with a lambda that calls it, one scripted empty
// reply and the single request frame that call must produce. Only the frames are checked here, so
// the getters' outputs are ignored.
TEST(PointerTuningFeatures, RequestFrames) {
    using S = Feature2205PointerMotionScaling;
    using A = Feature2230AngleSnapping;
    using T = Feature2240SurfaceTuning;
    using H = Feature2400HybridTracking;
    using M = Feature2250AnalysisMode;
    // Shared output variables for the getters. Their values are never inspected in this test.
    bool b = false;
    unsigned u = 0;
    // GetScaling with a null output still sends its function-0 request. SetScaling(0x1234) puts
    // the 16-bit value on the wire high byte first: 0x12, then 0x34.
    expect_frames<S>(0x2205, kIndex,
                     {
                         {"GetScaling",
                          [](S& f) { return f.GetScaling(nullptr); },
                          {{}},
                          {request_frame(kIndex, 0)}},
                         {"SetScaling(0x1234)",
                          [](S& f) { return f.SetScaling(0x1234); },
                          {{}},
                          {request_frame(kIndex, 1, {0x12, 0x34})}},
                     });
    // SetEnabled(7) sends the byte 7 as given, not reduced to 0 or 1.
    expect_frames<A>(
        0x2230, kIndex,
        {
            {"GetEnabled", [&](A& f) { return f.GetEnabled(b); }, {{}}, {request_frame(kIndex, 0)}},
            {"SetEnabled(7)",
             [](A& f) { return f.SetEnabled(7); },
             {{}},
             {request_frame(kIndex, 1, {0x07})}},
        });
    // The output block is nine bytes, the size GetTuning writes (see
    // TheTuningBlockIsNineBytesAndNoMore).
    std::array<Byte, 9> block{};
    // Four bytes are supplied, but the expected frame carries only the first three (AA BB CC)
    // followed by 0x01. The fourth byte, 0xDD, never reaches the wire.
    const Byte setting[] = {0xAA, 0xBB, 0xCC, 0xDD};
    // Functions 2 through 6 of surface tuning take no arguments, so each CallFunctionN frame is
    // just the function number N.
    expect_frames<T>(0x2240, kIndex,
                     {
                         {"GetTuning",
                          [&](T& f) { return f.GetTuning(block.data()); },
                          {{}},
                          {request_frame(kIndex, 0)}},
                         {"SetTuning(AA BB CC)",
                          [&](T& f) { return f.SetTuning(setting); },
                          {{}},
                          {request_frame(kIndex, 1, {0xAA, 0xBB, 0xCC, 0x01})}},
                         {"CallFunction2",
                          [](T& f) { return f.CallFunction2(); },
                          {{}},
                          {request_frame(kIndex, 2)}},
                         {"CallFunction3",
                          [](T& f) { return f.CallFunction3(); },
                          {{}},
                          {request_frame(kIndex, 3)}},
                         {"CallFunction4",
                          [](T& f) { return f.CallFunction4(); },
                          {{}},
                          {request_frame(kIndex, 4)}},
                         {"CallFunction5",
                          [](T& f) { return f.CallFunction5(); },
                          {{}},
                          {request_frame(kIndex, 5)}},
                         {"CallFunction6",
                          [](T& f) { return f.CallFunction6(); },
                          {{}},
                          {request_frame(kIndex, 6)}},
                     });
    // Hybrid tracking uses four function numbers: 0/1 get and set the on/off state, and 2/3 get
    // and set the reporting mode. SetReportingMode(0xFF) sends 0xFF unchanged.
    expect_frames<H>(0x2400, kIndex,
                     {
                         {"GetHybridTracking",
                          [&](H& f) { return f.GetHybridTracking(b); },
                          {{}},
                          {request_frame(kIndex, 0)}},
                         {"SetHybridTracking(1)",
                          [](H& f) { return f.SetHybridTracking(1); },
                          {{}},
                          {request_frame(kIndex, 1, {0x01})}},
                         {"GetReportingMode",
                          [&](H& f) { return f.GetReportingMode(u); },
                          {{}},
                          {request_frame(kIndex, 2)}},
                         {"SetReportingMode(0xFF)",
                          [](H& f) { return f.SetReportingMode(0xFF); },
                          {{}},
                          {request_frame(kIndex, 3, {0xFF})}},
                     });
    // GetMode accepts a null second output and still sends its request. FetchData receives the
    // same variable for all four outputs, which is harmless because only the frame is compared.
    expect_frames<M>(0x2250, kIndex,
                     {
                         {"GetMode",
                          [&](M& f) { return f.GetMode(b, nullptr); },
                          {{}},
                          {request_frame(kIndex, 0)}},
                         {"SetMode(2)",
                          [](M& f) { return f.SetMode(2); },
                          {{}},
                          {request_frame(kIndex, 1, {0x02})}},
                         {"FetchData",
                          [&](M& f) { return f.FetchData(u, u, u, u); },
                          {{}},
                          {request_frame(kIndex, 2)}},
                     });
}

TEST(PointerTuningFeatures, DecodesReplies) {
    auto device = make_device();
    auto scaling = device->make<Feature2205PointerMotionScaling>(0x2205, kIndex);
    auto snapping = device->make<Feature2230AngleSnapping>(0x2230, kIndex);
    auto hybrid = device->make<Feature2400HybridTracking>(0x2400, kIndex);
    auto analysis = device->make<Feature2250AnalysisMode>(0x2250, kIndex);

    unsigned value = 0;
    // The first two reply bytes form a big-endian value: 0x01 0x2C = 0x012C = 300. The trailing
    // 0x00 does not affect the result.
    device->script(exact_reply({0x01, 0x2C, 0x00}));
    ASSERT_TRUE(scaling->GetScaling(&value));
    EXPECT_EQ(value, 300u);

    // For both angle snapping and hybrid tracking, only a reply byte of exactly 0x01 reads as
    // true; 0x02 and 0x00 both read as false. The output is preset to the opposite of the expected
    // value so the test proves the getter wrote it.
    for (auto [reply, expected] : {std::pair{0x01, true}, {0x02, false}, {0x00, false}}) {
        SCOPED_TRACE(reply);
        bool on = !expected;
        device->script(FakeOutcome::payload({static_cast<std::uint8_t>(reply)}));
        ASSERT_TRUE(snapping->GetEnabled(on));
        EXPECT_EQ(on, expected);
        on = !expected;
        device->script(FakeOutcome::payload({static_cast<std::uint8_t>(reply)}));
        ASSERT_TRUE(hybrid->GetHybridTracking(on));
        EXPECT_EQ(on, expected);
    }

    // GetReportingMode accepts the reply bytes 0x00, 0x01 and 0xFF and stores each unchanged. The
    // output starts at 77 so a missing write would show.
    for (auto [reply, mode] : {std::pair{0x00, 0u}, {0x01, 1u}, {0xFF, 255u}}) {
        SCOPED_TRACE(reply);
        unsigned got = 77;
        device->script(FakeOutcome::payload({static_cast<std::uint8_t>(reply)}));
        ASSERT_TRUE(hybrid->GetReportingMode(got));
        EXPECT_EQ(got, mode);
    }
    // A reply of 0x02 is outside the accepted set: the getter returns false and leaves the output
    // at 77.
    unsigned got = 77;
    device->script(FakeOutcome::payload({0x02}));
    EXPECT_FALSE(hybrid->GetReportingMode(got));
    EXPECT_EQ(got, 77u);

    bool enabled = false;
    bool flag = true;
    // Unlike the boolean getters above, GetMode treats any nonzero byte as true. Here 0x05 gives
    // enabled=true and 0x00 gives flag=false; the next reply, 00 03, gives the reverse. The flag
    // starts as true so the first call proves it gets cleared.
    device->script(exact_reply({0x05, 0x00, 0x00}));
    ASSERT_TRUE(analysis->GetMode(enabled, &flag));
    EXPECT_EQ(std::make_tuple(enabled, flag), std::make_tuple(true, false));
    device->script(exact_reply({0x00, 0x03, 0x00}));
    ASSERT_TRUE(analysis->GetMode(enabled, &flag));
    EXPECT_EQ(std::make_tuple(enabled, flag), std::make_tuple(false, true));

    unsigned a = 0, b = 0, c = 0, d = 0;
    // Sixteen bytes decode as four big-endian 32-bit words: 00000001=1, 00000100=256,
    // 00010000=65536 and FFFFFFFF=4294967295.
    device->script(exact_reply({0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00,
                                0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(analysis->FetchData(a, b, c, d));
    EXPECT_EQ(std::make_tuple(a, b, c, d), std::make_tuple(1u, 256u, 65536u, 4294967295u));
}

TEST(PointerTuningFeatures, TheTuningBlockIsNineBytesAndNoMore) {
    auto device = make_device();
    auto tuning = device->make<Feature2240SurfaceTuning>(0x2240, kIndex);

    // The caller's nine bytes, guarded on both sides.
    std::array<Byte, 11> buffer{};
    // Every byte starts as 0xEE. The output pointer is buffer+1, so index 0 and index 10 act as
    // guards. The 12-byte reply is longer than needed, and only its first nine bytes may land in
    // indices 1 through 9.
    buffer.fill(0xEE);
    device->script(exact_reply({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_TRUE(tuning->GetTuning(buffer.data() + 1));
    EXPECT_EQ(buffer, (std::array<Byte, 11>{0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE}));

    // Eight bytes: false, and not as a short reply.
    buffer.fill(0xEE);
    // An eight-byte reply makes GetTuning fail, but with some error code other than
    // CommandResponseTooShort. The buffer is left untouched.
    device->script(exact_reply({1, 2, 3, 4, 5, 6, 7, 8}));
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(tuning->GetTuning(buffer.data() + 1));
    EXPECT_NE(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(buffer[1], 0xEE);

    // A null buffer is rejected before any request is sent. The frame count stays at the two
    // frames from the earlier GetTuning calls.
    EXPECT_FALSE(tuning->GetTuning(nullptr));
    EXPECT_FALSE(tuning->SetTuning(nullptr));
    EXPECT_EQ(device->frames().size(), 2u) << "nothing sent without a buffer";
}

TEST(PointerTuningFeatures, ShortRepliesAndFailures) {
    auto device = make_device();
    auto scaling = device->make<Feature2205PointerMotionScaling>(0x2205, kIndex);
    auto analysis = device->make<Feature2250AnalysisMode>(0x2250, kIndex);
    unsigned a = 7, b = 7, c = 7, d = 7;
    // FetchData needs 16 bytes. A 15-byte reply fails with CommandResponseTooShort and leaves all
    // four outputs at their preset 7.
    device->script(exact_reply(Bytes(15, 0x01)));
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(analysis->FetchData(a, b, c, d));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(std::make_tuple(a, b, c, d), std::make_tuple(7u, 7u, 7u, 7u));

    auto snapping = device->make<Feature2230AngleSnapping>(0x2230, kIndex);
    auto tuning = device->make<Feature2240SurfaceTuning>(0x2240, kIndex);
    auto hybrid = device->make<Feature2400HybridTracking>(0x2400, kIndex);
    bool on = false;
    std::array<Byte, 9> block{};
    const Byte setting[] = {1, 2, 3};
    // Each row gives the function number its call must use; the helper runs each call against
    // failing requests.
    expect_request_failures(
        device, kIndex,
        {
            {"GetScaling", 0, [&] { return scaling->GetScaling(&a); }},
            {"SetScaling", 1, [&] { return scaling->SetScaling(1); }},
            {"GetEnabled", 0, [&] { return snapping->GetEnabled(on); }},
            {"SetEnabled", 1, [&] { return snapping->SetEnabled(1); }},
            {"GetTuning", 0, [&] { return tuning->GetTuning(block.data()); }},
            {"SetTuning", 1, [&] { return tuning->SetTuning(setting); }},
            {"CallFunction4", 4, [&] { return tuning->CallFunction4(); }},
            {"GetHybridTracking", 0, [&] { return hybrid->GetHybridTracking(on); }},
            {"GetReportingMode", 2, [&] { return hybrid->GetReportingMode(a); }},
            {"SetReportingMode", 3, [&] { return hybrid->SetReportingMode(1); }},
            {"GetMode", 0, [&] { return analysis->GetMode(on, nullptr); }},
            {"SetMode", 1, [&] { return analysis->SetMode(1); }},
            {"FetchData", 2, [&] { return analysis->FetchData(a, b, c, d); }},
        });
}

// With the configuration result forced to false, SetScaling and SetMode fail before sending
// anything. The other three setters still send their requests and succeed on the three scripted
// empty payloads. The recorded call count of two comes from scaling and analysis only.
TEST(PointerTuningFeatures, OnlyScalingAndAnalysisModeClaimTheConfiguration) {
    auto device = make_device();
    auto scaling = device->make<Feature2205PointerMotionScaling>(0x2205, kIndex);
    auto snapping = device->make<Feature2230AngleSnapping>(0x2230, kIndex);
    auto hybrid = device->make<Feature2400HybridTracking>(0x2400, kIndex);
    auto analysis = device->make<Feature2250AnalysisMode>(0x2250, kIndex);
    device->set_configured_result(false);
    EXPECT_FALSE(scaling->SetScaling(0x1234));
    EXPECT_FALSE(analysis->SetMode(1));
    EXPECT_TRUE(device->frames().empty());
    device->script_payloads({{}, {}, {}});
    EXPECT_TRUE(snapping->SetEnabled(1));
    EXPECT_TRUE(hybrid->SetHybridTracking(1));
    EXPECT_TRUE(hybrid->SetReportingMode(1));
    EXPECT_EQ(device->set_configured_calls().size(), 2u);
}

// Records each callback as a string so each case can compare decoded values and call order. There
// are three Subscriber bases, so subscribe must be named through a specific base, as in
// EventsAndEchoes.
class TuningEvents : public Subscriber<IIFeature2240SurfaceTuning::Report>,
                     public Subscriber<IIFeature2400HybridTracking::Report>,
                     public Subscriber<IIFeature2250AnalysisMode::Event> {
public:
    // std::to_string on a bool prints "1" or "0".
    void onShutterCalibrationDone(bool ok, Byte b1) override {
        seen.push_back("shutter " + std::to_string(ok) + " " + std::to_string(b1));
    }
    void onSqualCalibrationDone(bool ok, Byte b1, Byte b2) override {
        seen.push_back("squal " + std::to_string(ok) + " " + std::to_string(b1) + " " +
                       std::to_string(b2));
    }
    void onHybridRawData(const std::vector<Byte>& data) override {
        seen.push_back("raw " + std::to_string(data.size()));
    }
    // The fields are printed in a fixed order: mode, dx0, dy0, dx1, dy1, speed0, speed1, counter.
    void onHybridStateChange(const HybridReporting::SpeedInfo& i) override {
        seen.push_back("state " + std::to_string(i.mode) + " " + std::to_string(i.dx0) + " " +
                       std::to_string(i.dy0) + " " + std::to_string(i.dx1) + " " +
                       std::to_string(i.dy1) + " " + std::to_string(i.speed0) + " " +
                       std::to_string(i.speed1) + " " + std::to_string(i.counter));
    }
    void onModeChanged(unsigned id, bool on) override {
        seen.push_back("mode " + std::to_string(id) + " " + std::to_string(on));
    }
    void onDataFetched(unsigned id, unsigned a, unsigned b, unsigned c, unsigned d) override {
        seen.push_back("data " + std::to_string(id) + " " + std::to_string(a) + " " +
                       std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d));
    }
    std::vector<std::string> seen;
};

TEST(PointerTuningFeatures, EventsAndEchoes) {
    enum Target { Tuning, Hybrid, AnalysisEcho };
    // Expected decoding of this payload: 03 is the mode; FF FE = -2, 00 05 = 5, 80 00 = -32768 and
    // 7F FF = 32767 are signed 16-bit big-endian deltas; 01 02 = 258 and 03 04 = 772 are the
    // speeds; 0x99 is skipped; 12 34 = 4660 is the counter.
    Bytes state{0x03, 0xFF, 0xFE, 0x00, 0x05, 0x80, 0x00, 0x7F,
                0xFF, 0x01, 0x02, 0x03, 0x04, 0x99, 0x12, 0x34};
    // Same four-word layout as the FetchData reply in DecodesReplies: 1, 256, 65536, 4294967295.
    Bytes data{0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // label is the executor label expected for a delivered callback, or nullptr when nothing
    // should be delivered. code is the last error expected afterwards. The tuning cases show ok is
    // true when the first byte is 0x00. Unknown event indices, a 2-byte tuning event and a 15-byte
    // hybrid state are dropped with Success. A 15-byte data echo is dropped with
    // CommandResponseTooShort.
    struct Case {
        const char* what;
        Target target;
        unsigned index;
        Bytes payload;
        std::vector<std::string> seen;
        const char* label;
        ErrorCode code;
    } cases[] = {
        {"squal",
         Tuning,
         1,
         {0x00, 0x07, 0x09},
         {"squal 1 7 9"},
         "Feature2240SurfaceTuning::Report::onSqualCalibrationDone",
         ErrorCode::Success},
        {"shutter",
         Tuning,
         0,
         {0x01, 0x07, 0x09},
         {"shutter 0 7"},
         "Feature2240SurfaceTuning::Report::onShutterCalibrationDone",
         ErrorCode::Success},
        {"tuning event 2", Tuning, 2, {0x00, 0x07, 0x09}, {}, nullptr, ErrorCode::Success},
        {"tuning event of 2 bytes", Tuning, 0, {0x00, 0x07}, {}, nullptr, ErrorCode::Success},
        {"hybrid state",
         Hybrid,
         1,
         state,
         {"state 3 -2 5 -32768 32767 258 772 4660"},
         "Feature2400HybridTracking::Report::onHybridStateChange",
         ErrorCode::Success},
        {"hybrid raw data of 20 bytes",
         Hybrid,
         15,
         Bytes(20, 1),
         {"raw 20"},
         "Feature2400HybridTracking::Report::onHybridRawData",
         ErrorCode::Success},
        {"hybrid state of 15 bytes", Hybrid, 1, Bytes(15, 1), {}, nullptr, ErrorCode::Success},
        {"hybrid event 0", Hybrid, 0, state, {}, nullptr, ErrorCode::Success},
        {"mode echo",
         AnalysisEcho,
         1,
         {0x02},
         {"mode 5 1"},
         "Feature2250AnalysisMode:::Event::onModeChanged",
         ErrorCode::Success},
        {"empty mode echo",
         AnalysisEcho,
         1,
         {},
         {"mode 5 0"},
         "Feature2250AnalysisMode:::Event::onModeChanged",
         ErrorCode::Success},
        {"data echo",
         AnalysisEcho,
         2,
         data,
         {"data 5 1 256 65536 4294967295"},
         "Feature2250AnalysisMode:::Event::onDataFetched",
         ErrorCode::Success},
        {"data echo of 15 bytes",
         AnalysisEcho,
         2,
         Bytes(15, 1),
         {},
         nullptr,
         ErrorCode::CommandResponseTooShort},
        {"echo of function 0", AnalysisEcho, 0, data, {}, nullptr, ErrorCode::Success},
    };
    // Each case gets a fresh device. The three features sit at consecutive indices, so each event
    // reaches only its own feature.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto tuning = device->make<Feature2240SurfaceTuning>(0x2240, kIndex);
        auto hybrid = device->make<Feature2400HybridTracking>(0x2400, kIndex + 1);
        auto analysis = device->make<Feature2250AnalysisMode>(0x2250, kIndex + 2);
        // The executor records one label per dispatched callback, which the case compares against
        // its expected label.
        auto labels = std::make_shared<LabelExecutor>();
        TuningEvents events;
        events.Subscriber<IIFeature2240SurfaceTuning::Report>::subscribe(tuning, executor(labels));
        events.Subscriber<IIFeature2400HybridTracking::Report>::subscribe(hybrid, executor(labels));
        events.Subscriber<IIFeature2250AnalysisMode::Event>::subscribe(analysis, executor(labels));
        // Clearing the error first makes the checked code reflect only this case's event.
        set_last_error_code(ErrorCode::Success);
        switch (c.target) {
        case Tuning:
            tuning->onFeatureReport(c.index, c.payload);
            break;
        case Hybrid:
            hybrid->onFeatureReport(c.index, c.payload);
            break;
        case AnalysisEcho:
            // The 5 passed here is the id that reappears as the first value of onModeChanged and
            // onDataFetched. An empty mode echo still fires, reporting off.
            analysis->onUnexpectedResponse(c.index, 5, c.payload);
            break;
        }
        EXPECT_EQ(events.seen, c.seen);
        EXPECT_EQ(labels->labels(),
                  c.label ? std::vector<std::string>{c.label} : std::vector<std::string>{});
        EXPECT_EQ(last_error_status().code, c.code);
    }
}

} // namespace
} // namespace ffbtest::features
