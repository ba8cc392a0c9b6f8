// Legacy axis response curve (0x80A3): per-axis curve settings and responses.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "features/wheel/Feature80A3LegacyAxisResponseCurve.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Legacy = IFeature80A3LegacyAxisResponseCurve;

// Feature index placed in every request frame and given to the feature at construction, so each
// request_frame(kIndex, …) below must match it.
constexpr std::uint8_t kIndex = 6;

// A fresh fake device and feature per use, so recorded frames and scripted replies never carry
// over between cases.
struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Feature80A3LegacyAxisResponseCurve> legacy =
        device->make<Feature80A3LegacyAxisResponseCurve>(0x80A3, kIndex);
};

// Each case runs alone on its own Fixture with one empty scripted answer and must send exactly one
// frame; the function numbers run from 0 for the axis count to 4 for the response.
TEST(LegacyAxisResponseCurveFeature, RequestFrames) {
    int i = 0;
    std::uint8_t b = 0;
    LegacyCurveSettings settings;
    struct Case {
        const char* operation;
        std::function<bool(Legacy&)> call;
        Bytes frame;
    } cases[] = {
        {"GetAxisCount", [&](Legacy& l) { return l.GetAxisCount(&i); }, request_frame(kIndex, 0)},
        {"GetAxisInfo(2)", [&](Legacy& l) { return l.GetAxisInfo(2, &i, &i, &i, &b); },
         request_frame(kIndex, 1, {0x02})},
        {"GetCurve(1)", [&](Legacy& l) { return l.GetCurve(1, &settings); },
         request_frame(kIndex, 2, {0x01})},
        {"SetCurve sends the low bytes and the flag as 1",
         [](Legacy& l) {
             // Only the low byte of each value goes out: 0x1FF is sent as 0xFF and -3 as its
             // two's-complement byte 0xFD, and the true flag becomes a trailing 0x01.
             return l.SetCurve(1, LegacyCurveSettings{0x1FF, 2, -3, true});
         },
         request_frame(kIndex, 3, {0x01, 0xFF, 0x02, 0xFD, 0x01})},
        {"SetCurve without the flag",
         [](Legacy& l) {
             // A false flag is sent as 0x00 in the last parameter byte, after axis 0 and the three
             // values.
             return l.SetCurve(0, LegacyCurveSettings{4, 5, 6, false});
         },
         request_frame(kIndex, 3, {0x00, 0x04, 0x05, 0x06, 0x00})},
        {"GetResponse(1, 0x1234)", [&](Legacy& l) { return l.GetResponse(1, 0x1234, &i); },
         request_frame(kIndex, 4, {0x01, 0x12, 0x34})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture f;
        f.device->script(FakeOutcome::payload({}));
        EXPECT_TRUE(c.call(*f.legacy));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
    }
}

// The five scripted payloads are consumed in call order, one per request.
TEST(LegacyAxisResponseCurveFeature, DecodesItsAnswers) {
    Fixture f;
    f.device->script_payloads({{0x07},
                               {0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
                               {0x0A, 0x0B, 0x0C, 0xFE},
                               {0x0A, 0x0B, 0x0C, 0x03},
                               {0xF2, 0x34}});
    int count = 0;
    ASSERT_TRUE(f.legacy->GetAxisCount(&count));
    EXPECT_EQ(count, 7);

    int first = 0, second = 0, third = 0;
    std::uint8_t fourth = 0;
    ASSERT_TRUE(f.legacy->GetAxisInfo(0, &first, &second, &third, &fourth));
    // Axis information is read big-endian: bytes 01 02 give 0x0102 and bytes 03 04 give 0x0304,
    // then one byte each for the third and fourth values.
    EXPECT_EQ(first, 0x0102);
    EXPECT_EQ(second, 0x0304);
    EXPECT_EQ(third, 0x05);
    EXPECT_EQ(fourth, 0x06);

    LegacyCurveSettings settings;
    ASSERT_TRUE(f.legacy->GetCurve(0, &settings));
    // The first three bytes become value1 to value3 unchanged; byte 3 is 0xFE, whose bit 0 is
    // clear.
    EXPECT_EQ(settings.value1, 0x0A);
    EXPECT_EQ(settings.value2, 0x0B);
    EXPECT_EQ(settings.value3, 0x0C);
    EXPECT_FALSE(settings.flag) << "only bit 0 of byte 3";
    // The same settings object is read again from the payload ending in 0x03, whose set bit 0
    // turns the flag true.
    ASSERT_TRUE(f.legacy->GetCurve(0, &settings));
    EXPECT_TRUE(settings.flag);

    int response = 0;
    ASSERT_TRUE(f.legacy->GetResponse(0, 1, &response));
    // F2 34 decodes to 0xF234 (62004), a positive int, so the two bytes are taken as an unsigned
    // big-endian word and not sign-extended.
    EXPECT_EQ(response, 0xF234);
}

TEST(LegacyAxisResponseCurveFeature, FailuresAndShortAnswers) {
    Fixture f;
    int i = 0;
    std::uint8_t b = 0;
    LegacyCurveSettings settings;
    // Each entry pairs a call with the function number of the request it sends.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetAxisCount", 0, [&] { return f.legacy->GetAxisCount(&i); }},
            {"GetAxisInfo", 1, [&] { return f.legacy->GetAxisInfo(0, &i, &i, &i, &b); }},
            {"GetCurve", 2, [&] { return f.legacy->GetCurve(0, &settings); }},
            {"SetCurve", 3, [&] { return f.legacy->SetCurve(0, settings); }},
            {"GetResponse", 4, [&] { return f.legacy->GetResponse(0, 1, &i); }},
        });

    // A short report carries three bytes: fewer than the axis information and
    // the curve settings need.
    f.device->script(exact_reply({1, 2, 3, 4, 5}));
    // Axis information needs six bytes (two words and two single bytes), so a five-byte answer is
    // refused.
    EXPECT_FALSE(f.legacy->GetAxisInfo(0, &i, &i, &i, &b));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    f.device->script(exact_reply({1, 2, 3}));
    // Curve settings need four bytes (three values and the flag byte); three are refused with the
    // same code.
    EXPECT_FALSE(f.legacy->GetCurve(0, &settings));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
}

} // namespace
} // namespace ffbtest::features
