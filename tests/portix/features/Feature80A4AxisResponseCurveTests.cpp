// Axis response curves (0x80A4): curve transfers in pieces sized by the wheel,
// the one-at-a-time write, and the completion events.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/wheel/Feature80A4AxisResponseCurve.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Curve = IIFeature80A4AxisResponseCurve;

// Feature index carried by every request frame in this file and given to the feature at
// construction.
constexpr std::uint8_t kIndex = 5;

// A fresh device and feature per use, which matters here because an open curve write is state kept
// on the feature object.
struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Feature80A4AxisResponseCurve> curve =
        device->make<Feature80A4AxisResponseCurve>(0x80A4, kIndex);
};

// Point i has input 0x0100·i and output i, so points(7)[3] is {0x0300, 3}; each entry depends only
// on its index, so points(n) is a prefix of any larger points(m), which read_answer and
// write_params rely on.
std::vector<CurvePoint> points(std::size_t count) {
    std::vector<CurvePoint> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back({static_cast<std::uint16_t>(0x0100 * i), static_cast<std::uint16_t>(i)});
    }
    return out;
}

// The answer to a read of `n` points starting at `first` of points(…).
Bytes read_answer(std::size_t first, std::size_t n) {
    // Four header bytes, the last being the point count n; the first byte is where
    // DecodesItsAnswers finds the status, left zero here. Each point then follows as input and
    // output, high byte first, so read_answer(10, 3) begins 00 00 00 03 0A 00 00 0A.
    Bytes out{0x00, 0x00, 0x00, static_cast<std::uint8_t>(n)};
    // Building first + n points makes indices first through first + n - 1 valid for the loop.
    const auto all = points(first + n);
    for (std::size_t i = first; i < first + n; ++i) {
        out.insert(out.end(), {static_cast<std::uint8_t>(all[i].input >> 8),
                               static_cast<std::uint8_t>(all[i].input),
                               static_cast<std::uint8_t>(all[i].output >> 8),
                               static_cast<std::uint8_t>(all[i].output)});
    }
    return out;
}

Bytes write_params(std::size_t first, std::size_t n) {
    // Unlike a read answer, a write's parameters start with the count byte alone: write_params(6,
    // 1) is 01 06 00 00 06.
    Bytes out{static_cast<std::uint8_t>(n)};
    const auto all = points(first + n);
    for (std::size_t i = first; i < first + n; ++i) {
        out.insert(out.end(), {static_cast<std::uint8_t>(all[i].input >> 8),
                               static_cast<std::uint8_t>(all[i].input),
                               static_cast<std::uint8_t>(all[i].output >> 8),
                               static_cast<std::uint8_t>(all[i].output)});
    }
    return out;
}

// Each case replays its scripted replies in order and must send exactly the listed frames, in that
// order.
TEST(AxisResponseCurveFeature, RequestFrames) {
    const Bytes info{0x03, 0x03, 0x03, 0x20}; // 3 points per read and per write
    struct Case {
        const char* operation;
        std::function<bool(Curve&)> call;
        std::vector<Bytes> replies;
        std::vector<Bytes> frames;
    } cases[] = {
        {"GetInfo",
         [](Curve& c) {
             std::uint8_t i[4];
             // GetInfo fills four bytes, so the array holds exactly that.
             return c.GetInfo(i);
         },
         {info},
         {request_frame(kIndex, 0)}},
        {"GetAxisInfo(2)",
         [](Curve& c) { return c.GetAxisInfo(2, nullptr); },
         {},
         {request_frame(kIndex, 1, {0x02})}},
        {"ReadCurvePoints(2, 10, 7) in pieces of 3",
         [](Curve& c) {
             CurvePoints out;
             // With three points per read, seven points from index 10 go out after a single
             // information request as pieces at 10, 13 and 16 of sizes 3, 3 and 1; the start index
             // travels as two bytes, high first.
             return c.ReadCurvePoints(2, 10, 7, &out) && out.points.size() == 7;
         },
         {info, read_answer(10, 3), read_answer(13, 3), read_answer(16, 1)},
         {request_frame(kIndex, 0), request_frame(kIndex, 2, {0x02, 0x00, 0x0A, 0x03}),
          request_frame(kIndex, 2, {0x02, 0x00, 0x0D, 0x03}),
          request_frame(kIndex, 2, {0x02, 0x00, 0x10, 0x01})}},
        {"ReadCurvePoints of no points asks only for the sizes",
         [](Curve& c) {
             CurvePoints out;
             // A zero count still fetches the information but sends no read request, and succeeds.
             return c.ReadCurvePoints(1, 0, 0, &out);
         },
         {info},
         {request_frame(kIndex, 0)}},
        {"BeginCurveWrite(1)",
         [](Curve& c) { return c.BeginCurveWrite(1); },
         {},
         {request_frame(kIndex, 3, {0x01})}},
        {"WriteCurvePoints of 7 in pieces of 3",
         [](Curve& c) { return c.BeginCurveWrite(4) && c.WriteCurvePoints(points(7)); },
         {{}, info},
         {request_frame(kIndex, 3, {0x04}), request_frame(kIndex, 0),
          request_frame(kIndex, 4, write_params(0, 3)),
          request_frame(kIndex, 4, write_params(3, 3)),
          request_frame(kIndex, 4, write_params(6, 1))}},
        {"WriteCurvePoints of none sends nothing",
         [](Curve& c) { return c.BeginCurveWrite(0) && c.WriteCurvePoints({}); },
         {{}, info},
         {request_frame(kIndex, 3, {0x00}), request_frame(kIndex, 0)}},
        {"EndCurveWrite",
         [](Curve& c) { return c.BeginCurveWrite(0) && c.EndCurveWrite(nullptr, nullptr); },
         {},
         {request_frame(kIndex, 3, {0x00}), request_frame(kIndex, 5)}},
        {"ResetCurve(4)",
         [](Curve& c) { return c.ResetCurve(4); },
         {},
         {request_frame(kIndex, 6, {0x04})}},
        {"GetResponse(1, 0x1234)",
         [](Curve& c) { return c.GetResponse(1, 0x1234, nullptr); },
         {},
         {request_frame(kIndex, 7, {0x01, 0x12, 0x34})}},
        {"SaveCurve(2)",
         [](Curve& c) { return c.SaveCurve(2); },
         {},
         {request_frame(kIndex, 8, {0x02})}},
        {"ReloadCurve(2)",
         [](Curve& c) { return c.ReloadCurve(2); },
         {},
         {request_frame(kIndex, 9, {0x02})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture f;
        for (const auto& reply : c.replies) {
            // Scripted replies answer the first requests in order; the responder below answers
            // anything after them.
            f.device->script(FakeOutcome::payload(reply));
        }
        // Every request beyond the scripted ones gets an empty answer, so begins, ends, resets and
        // write pieces succeed without a scripted reply of their own.
        f.device->set_responder([](const RecordedRequest&) { return FakeOutcome::payload({}); });
        EXPECT_TRUE(c.call(*f.curve));
        EXPECT_EQ(f.device->frames(), c.frames);
    }
}

// GetInfo must send exactly one request, carrying cache_mode 1, and copy the four answer bytes out
// unchanged.
TEST(AxisResponseCurveFeature, InformationGoesOutAsACacheableRequest) {
    Fixture f;
    f.device->script(FakeOutcome::payload({0x01, 0x03, 0x02, 0x20}));
    std::uint8_t info[4] = {};
    ASSERT_TRUE(f.curve->GetInfo(info));
    EXPECT_EQ(Bytes(info, info + 4), (Bytes{0x01, 0x03, 0x02, 0x20}));
    ASSERT_EQ(f.device->requests().size(), 1u);
    EXPECT_EQ(f.device->requests()[0].cache_mode, 1);
}

TEST(AxisResponseCurveFeature, DecodesItsAnswers) {
    Fixture f;
    f.device->script(
        FakeOutcome::payload({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00, 0x07, 0x01, 0x08, 0x09}));
    AxisCurveInfo info;
    // The eleven answer bytes split as byte 0, bytes 1–2 as 0x0203, bytes 3–4 as 0x0405, byte 5,
    // bytes 6–7 as 0x0007, bytes 8–9 as 0x0108, and byte 10, each word high byte first.
    ASSERT_TRUE(f.curve->GetAxisInfo(0, &info));
    EXPECT_EQ(info.info1, 0x01);
    EXPECT_EQ(info.info2, 0x0203);
    EXPECT_EQ(info.info3, 0x0405);
    EXPECT_EQ(info.info4, 0x06);
    EXPECT_EQ(info.info5, 0x0007u);
    EXPECT_EQ(info.info6, 0x0108u);
    EXPECT_EQ(info.info7, 0x09);

    // Information with two points per read, then one read answer: status 0x07, two zero bytes,
    // count 2, and two points of four bytes each.
    f.device->script(FakeOutcome::payload({0x00, 0x02, 0x00, 0x20}));
    f.device->script(FakeOutcome::payload(
        {0x07, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x02, 0xFF, 0xFE, 0x80, 0x10}));
    CurvePoints read;
    read.points = {{9, 9}}; // cleared first
    ASSERT_TRUE(f.curve->ReadCurvePoints(0, 0, 2, &read));
    EXPECT_EQ(read.status, 0x07);
    // FF FE 80 10 decodes to {0xFFFE, 0x8010}: both halves are unsigned 16-bit words, high byte
    // first.
    EXPECT_EQ(read.points, (std::vector<CurvePoint>{{0x0001, 0x0002}, {0xFFFE, 0x8010}}));

    // The empty payload answers BeginCurveWrite; the next one answers EndCurveWrite.
    f.device->script(FakeOutcome::payload({}));
    f.device->script(FakeOutcome::payload({0x01, 0x02, 0x03, 0x04}));
    std::uint8_t status = 0;
    std::uint8_t second = 0;
    std::size_t value = 0;
    ASSERT_TRUE(f.curve->BeginCurveWrite(1));
    ASSERT_TRUE(f.curve->EndCurveWrite(&status, &second, &value));
    EXPECT_EQ(status, 0x01);
    EXPECT_EQ(second, 0x02);
    // The end answer splits into a status (byte 0), a second byte (byte 1) and a word from bytes
    // 2–3, giving 0x0304.
    EXPECT_EQ(value, 0x0304u);

    f.device->script(FakeOutcome::payload({0x01, 0x00, 0x10, 0xF0, 0x20}));
    CurveResponse response;
    // The response answer is a status byte followed by two big-endian words: 00 10 gives 0x0010
    // and F0 20 gives 0xF020.
    ASSERT_TRUE(f.curve->GetResponse(1, 0x10, &response));
    EXPECT_EQ(response.status, 0x01);
    EXPECT_EQ(response.first, 0x0010);
    EXPECT_EQ(response.second, 0xF020);
}

// Records each callback as text so a case can compare the order and arguments it received.
class CurveEvents : public Subscriber<Curve::Event> {
public:
    void onSaveComplete(std::uint8_t a, std::uint8_t b) override {
        calls.push_back("save " + std::to_string(a) + " " + std::to_string(b));
    }
    void onReloadComplete(std::uint8_t a, std::uint8_t b) override {
        calls.push_back("reload " + std::to_string(a) + " " + std::to_string(b));
    }
    std::vector<std::string> calls;
};

// Event 0 is a save completion and 1 a reload completion, each taking two payload bytes; a payload
// shorter than two bytes or an unknown event number yields no callback and no executor label.
TEST(AxisResponseCurveFeature, DecodesItsEvents) {
    struct Case {
        const char* what;
        std::uint8_t event;
        Bytes payload;
        std::vector<std::string> calls;
        std::vector<std::string> labels;
    } cases[] = {
        {"save complete",
         0,
         {0x03, 0x01},
         {"save 3 1"},
         {"IFeature80A4AxisResponseCurve::report::onSaveComplete"}},
        {"reload complete",
         1,
         {0x02, 0x00},
         {"reload 2 0"},
         {"IFeature80A4AxisResponseCurve::report::onReloadComplete"}},
        {"a one-byte payload", 0, {0x03}, {}, {}},
        {"an event the feature does not have", 2, {0x03, 0x01}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // The executor records one label for each callback it runs, so an empty label list means
        // nothing was delivered.
        auto labels = std::make_shared<LabelExecutor>();
        CurveEvents events;
        events.subscribe(f.curve, executor(labels));
        // Raw, so the one-byte payload stays one byte.
        f.curve->dispatch_report(c.event, c.payload);
        EXPECT_EQ(events.calls, c.calls);
        EXPECT_EQ(labels->labels(), c.labels);
    }
}

// Some calls send other requests before the one under test, so their entries script those answers
// first: the information for ReadCurvePoints, the begin and the information for WriteCurvePoints,
// and the begin for EndCurveWrite.
TEST(AxisResponseCurveFeature, RequestFailuresPassThrough) {
    Fixture f;
    const Bytes info{0x03, 0x03, 0x03, 0x20};
    std::uint8_t bytes[4];
    CurvePoints read;
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetInfo", 0, [&] { return f.curve->GetInfo(bytes); }},
            {"GetAxisInfo", 1, [&] { return f.curve->GetAxisInfo(0, nullptr); }},
            {"ReadCurvePoints",
             2,
             [&] { return f.curve->ReadCurvePoints(0, 0, 2, &read); },
             {info}},
            {"BeginCurveWrite", 3, [&] { return f.curve->BeginCurveWrite(0); }},
            {"ResetCurve", 6, [&] { return f.curve->ResetCurve(0); }},
            {"GetResponse", 7, [&] { return f.curve->GetResponse(0, 1, nullptr); }},
            {"SaveCurve", 8, [&] { return f.curve->SaveCurve(0); }},
            {"ReloadCurve", 9, [&] { return f.curve->ReloadCurve(0); }},
            {"WriteCurvePoints",
             4,
             [&] {
                 // A failed write keeps the transfer: each round begins on a new object.
                 auto fresh = f.device->make<Feature80A4AxisResponseCurve>(0x80A4, kIndex);
                 return fresh->BeginCurveWrite(0) && fresh->WriteCurvePoints(points(2));
             },
             {{}, info}},
            {"EndCurveWrite",
             5,
             [&] {
                 // Reusing f.curve works here because ending a write, even on failure, closes it,
                 // so the next round's BeginCurveWrite is accepted.
                 return f.curve->BeginCurveWrite(0) && f.curve->EndCurveWrite(nullptr, nullptr);
             },
             {{}}},
        });
}

// Answers the wheel sends that do not hold what they announce, or sizes that
// would never finish a transfer.
TEST(AxisResponseCurveFeature, RefusesAnswersThatDoNotHoldTheirCounts) {
    {
        SCOPED_TRACE("information of three bytes");
        Fixture f;
        f.device->script(exact_reply({0x01, 0x03, 0x02}));
        std::uint8_t info[4] = {};
        // Information needs four bytes; three are refused as too short.
        EXPECT_FALSE(f.curve->GetInfo(info));
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    }
    {
        SCOPED_TRACE("axis information of ten bytes");
        Fixture f;
        f.device->script(exact_reply({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        AxisCurveInfo info;
        // Axis information needs the eleven bytes decoded above; ten are refused.
        EXPECT_FALSE(f.curve->GetAxisInfo(0, &info));
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    }
    {
        SCOPED_TRACE("a read answer counting fewer points than asked for");
        Fixture f;
        f.device->script_payloads({{0x00, 0x03, 0x03, 0x20}, read_answer(0, 2)});
        CurvePoints read;
        // The answer holds two well-formed points but three were asked for, so the read fails and
        // does not return a partial curve.
        EXPECT_FALSE(f.curve->ReadCurvePoints(0, 0, 3, &read));
    }
    {
        SCOPED_TRACE("a read answer counting three points and carrying one");
        Fixture f;
        f.device->script(FakeOutcome::payload({0x00, 0x03, 0x03, 0x20}));
        f.device->script(exact_reply({0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x02}));
        CurvePoints read;
        // A count of 3 needs 4 + 3×4 = 16 bytes but only 8 arrive, so the answer is refused as too
        // short and no points are kept.
        EXPECT_FALSE(f.curve->ReadCurvePoints(0, 0, 3, &read));
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
        EXPECT_TRUE(read.points.empty());
    }
    // Zeroing byte 1 or byte 2 of the information makes the piece size for reads or for writes
    // zero, which would never finish a transfer.
    for (const std::uint8_t byte : {1, 2}) {
        SCOPED_TRACE(byte == 1 ? "no points per read" : "no points per write");
        Fixture f;
        Bytes info{0x00, 0x03, 0x03, 0x20};
        info[byte] = 0;
        // The empty payload answers the begin and the next one carries the information.
        f.device->script(FakeOutcome::payload({}));
        f.device->script(FakeOutcome::payload(info));
        ASSERT_TRUE(f.curve->BeginCurveWrite(0));
        CurvePoints read;
        EXPECT_FALSE(byte == 1 ? f.curve->ReadCurvePoints(0, 0, 3, &read)
                               : f.curve->WriteCurvePoints(points(3)));
        // The zero size is caught after the information arrives and before any read or write frame
        // goes out.
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseInvalid);
        EXPECT_EQ(f.device->frames().size(), 2u) << "only the begin and the information";
    }
    {
        SCOPED_TRACE("an end-of-write answer of three bytes");
        Fixture f;
        f.device->script(FakeOutcome::payload({}));
        f.device->script(exact_reply({0x00, 0x01, 0x02}));
        std::size_t value = 0;
        ASSERT_TRUE(f.curve->BeginCurveWrite(0));
        // An end answer needs four bytes; with three the call fails and leaves the output word
        // untouched.
        EXPECT_FALSE(f.curve->EndCurveWrite(nullptr, &value));
        EXPECT_EQ(value, 0u);
    }
    {
        SCOPED_TRACE("a response answer of four bytes");
        Fixture f;
        f.device->script(exact_reply({0x00, 0x01, 0x02, 0x03}));
        CurveResponse response;
        // A response answer needs five bytes; four are refused.
        EXPECT_FALSE(f.curve->GetResponse(0, 1, &response));
    }
}

// The information allows eight points per request, yet the frames show pieces of at most three:
// three points take 4 + 3×4 = 16 bytes of a read answer and 1 + 3×4 = 13 bytes of a write.
TEST(AxisResponseCurveFeature, PointsPerRequestAreCappedAtWhatOneReportCarries) {
    Fixture f;
    f.device->script_payloads({{0x00, 0x08, 0x08, 0x20}, read_answer(0, 3), read_answer(3, 2)});
    CurvePoints read;
    ASSERT_TRUE(f.curve->ReadCurvePoints(0, 0, 5, &read));
    EXPECT_EQ(read.points, points(5));

    // Clearing the recorded requests leaves only the write's frames to compare.
    f.device->clear_requests();
    f.device->script_payloads({{}, {0x00, 0x08, 0x08, 0x20}});
    f.device->set_responder([](const RecordedRequest&) { return FakeOutcome::payload({}); });
    ASSERT_TRUE(f.curve->BeginCurveWrite(0));
    ASSERT_TRUE(f.curve->WriteCurvePoints(points(5)));
    EXPECT_EQ(f.device->frames(),
              (std::vector<Bytes>{request_frame(kIndex, 3, {0x00}), request_frame(kIndex, 0),
                                  request_frame(kIndex, 4, write_params(0, 3)),
                                  request_frame(kIndex, 4, write_params(3, 2))}));
}

// A curve write must be begun before points are written or it is ended, and only one can be open
// at a time; each refused call sends no frame.
TEST(AxisResponseCurveFeature, OneCurveWriteAtATime) {
    Fixture f;
    f.device->set_responder([](const RecordedRequest&) { return FakeOutcome::payload({}); });
    EXPECT_FALSE(f.curve->WriteCurvePoints(points(1))) << "no write begun";
    EXPECT_FALSE(f.curve->EndCurveWrite(nullptr, nullptr)) << "no write begun";
    EXPECT_TRUE(f.device->frames().empty());

    ASSERT_TRUE(f.curve->BeginCurveWrite(1));
    EXPECT_FALSE(f.curve->BeginCurveWrite(2)) << "a write is in progress";
    EXPECT_EQ(f.device->frames().size(), 1u);

    f.device->script(FakeOutcome::payload({0x00, 0x03, 0x03, 0x20}));
    // 256 points are refused after the information request and before any piece is sent.
    EXPECT_FALSE(f.curve->WriteCurvePoints(points(256)));
    EXPECT_EQ(f.device->frames().size(), 2u) << "the information request only";

    // A device error on the end still closes the write, so a new begin succeeds.
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(f.curve->EndCurveWrite(nullptr, nullptr));
    EXPECT_TRUE(f.curve->BeginCurveWrite(2)) << "a failed end still ends the write";
    // ResetCurve also closes an open write, whether it succeeds or fails.
    EXPECT_TRUE(f.curve->ResetCurve(2));
    EXPECT_TRUE(f.curve->BeginCurveWrite(3)) << "a reset ends the write too";
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(f.curve->ResetCurve(3));
    EXPECT_TRUE(f.curve->BeginCurveWrite(4)) << "even a failed one";
}

} // namespace
} // namespace ffbtest::features
