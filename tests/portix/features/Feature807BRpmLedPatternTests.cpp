// RPM LED pattern 0x807B: the limits asked before each pattern operation, the
// frames and decoding of patterns and names, lengths that do not fit their
// answer, and the errors. Expected bytes are worked out by hand from the wire
// format.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/wheel/interfaces/IFeature807BRpmLedPattern.hpp"
#include "tests/portix/features/FeatureTestDevice.hpp"
#include "tests/sim/SimWheelRpmLedPattern.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {

using portix::ErrorCode;
using portix::IFeature807BRpmLedPattern;
using portix::RpmLedPatternInfo;

// A scripted wheel with the feature at index 7.
struct PatternFixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    // Index 0x07 is the third byte of every request frame checked below, as in kInfoFrame.
    std::shared_ptr<IFeature807BRpmLedPattern> feature =
        device->make<IFeature807BRpmLedPattern>(0x807B, 0x07);
};

// The limits answer: counts 3 + 2, names of up to 10, format, LED count.
Bytes limits(std::uint8_t format = 2, std::uint8_t leds = 8, std::uint8_t count1 = 3,
             std::uint8_t count2 = 2) {
    // The payload order is the one GetInfo reads in the first test: patternCount1, patternCount2,
    // maxNameLength, format, ledCount. The defaults give valid pattern indices 0 to 5 (3 + 2) and
    // names of up to ten characters.
    return {count1, count2, 10, format, leds};
}

namespace {

// Every pattern operation except GetPatternName sends this limits request first. Its fourth byte
// 0x01 is the function byte; the operations below use 0x11, 0x21, 0x31 and 0x41 instead.
const Bytes kInfoFrame{0x10, 0xFF, 0x07, 0x01};

TEST(Feature807BRpmLedPattern, LimitsAreAskedForWithTheCacheableMode) {
    PatternFixture fx;
    fx.device->script(FakeOutcome::payload({3, 2, 10, 1, 12}));
    RpmLedPatternInfo info;
    ASSERT_TRUE(fx.feature->GetInfo(&info));
    EXPECT_EQ(info.patternCount1, 3);
    EXPECT_EQ(info.patternCount2, 2);
    EXPECT_EQ(info.maxNameLength, 10);
    EXPECT_EQ(info.format, 1);
    EXPECT_EQ(info.ledCount, 12);
    ASSERT_EQ(fx.device->requests().size(), 1u);
    EXPECT_EQ(fx.device->requests()[0].frame, kInfoFrame);
    // GetInfo marks its request with cache mode 1, which the test's name calls the cacheable mode.
    EXPECT_EQ(fx.device->requests()[0].cache_mode, 1);

    PatternFixture short_answer;
    // Seven bytes leave only three of the five limit bytes after the four-byte header, so GetInfo
    // fails and records CommandResponseTooShort.
    short_answer.device->script(FakeOutcome::frame({0x10, 0xFF, 0x07, 0x01, 3, 2, 10}));
    EXPECT_FALSE(short_answer.feature->GetInfo(&info));
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::CommandResponseTooShort);
}

// Each case scripts the limits answer and then a one-byte answer for the operation, and compares
// only what is sent after the limits request. An empty frame list means the operation refused its
// input once the limits were known.
TEST(Feature807BRpmLedPattern, RequestFrames) {
    // op returns true for the expected outcome and negates the calls that must fail, so one
    // EXPECT_TRUE covers both kinds. In the 250 case the counts 200 + 100 make 300, whose low byte
    // 44 would refuse index 250, yet the frame is sent.
    struct Case {
        const char* what;
        Bytes limits;
        std::function<bool(IFeature807BRpmLedPattern&)> op;
        std::vector<Bytes> frames; // after the limits request, when one is sent
    } cases[] = {
        {"SetPattern in format 2, at the last valid index",
         limits(2, 4),
         [](auto& f) {
             // Counts 3 + 2 make index 5 the last accepted one. Format 2 writes one byte per value
             // and only ledCount of them. With 4 LEDs the fifth value is dropped, giving index 5,
             // option 0x01, then 1, 2, 3, 4.
             return f.SetPattern(5, 0x01, {1, 2, 3, 4, 5});
         },
         {{0x11, 0xFF, 0x07, 0x21, 0x05, 0x01, 0x01, 0x02, 0x03, 0x04}}},
        {"SetPattern in format 3",
         limits(3, 10),
         [](auto& f) {
             // Format 3 packs one LED per bit, lowest bit first: values 0-7 (1,0,1,0,0,0,0,0) give
             // 0x05 and values 8-9 (1,1) give 0x03. This eight-byte frame starts with 0x11, while
             // the seven-byte frame of the 250 case starts with 0x10.
             return f.SetPattern(0, 0x00, {1, 0, 1, 0, 0, 0, 0, 0, 1, 1});
         },
         {{0x11, 0xFF, 0x07, 0x21, 0x00, 0x00, 0x05, 0x03}}},
        {"SetPattern in format 1 writes every value",
         limits(1, 1),
         [](auto& f) {
             // Format 1 writes each value as three big-endian bytes, so 0x0A0B0C becomes 0x0A 0x0B
             // 0x0C. Unlike format 2 it ignores ledCount: both values go out although the limits
             // give one LED.
             return f.SetPattern(1, 0x02, {0x0A0B0C, 0x010203});
         },
         {{0x11, 0xFF, 0x07, 0x21, 0x01, 0x02, 0x0A, 0x0B, 0x0C, 0x01, 0x02, 0x03}}},
        {"SetPattern past the last index",
         limits(2, 4),
         [](auto& f) { return !f.SetPattern(6, 0x01, {1}); },
         {}},
        {"SetPattern in an unknown format",
         limits(4, 4),
         [](auto& f) { return !f.SetPattern(1, 0x01, {1}); },
         {}},
        {"the index limit is the sum of both counts, not its low byte",
         limits(2, 1, 200, 100),
         [](auto& f) { return f.SetPattern(250, 0x00, {7}); },
         {{0x10, 0xFF, 0x07, 0x21, 0xFA, 0x00, 0x07}}},
        {"SetPatternName",
         limits(),
         [](auto& f) { return f.SetPatternName(4, "abc"); },
         {{0x11, 0xFF, 0x07, 0x41, 0x04, 0x03, 'a', 'b', 'c'}}},
        {"SetPatternName of the longest name",
         limits(),
         [](auto& f) { return f.SetPatternName(0, "0123456789"); },
         {{0x11, 0xFF, 0x07, 0x41, 0x00, 0x0A, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}}},
        {"SetPatternName of a name too long",
         limits(),
         [](auto& f) { return !f.SetPatternName(0, "0123456789A"); },
         {}},
        {"SetPatternName past the last index",
         limits(),
         [](auto& f) { return !f.SetPatternName(6, "a"); },
         {}},
        {"GetPattern",
         limits(2, 2),
         [](auto& f) {
             std::uint8_t option = 0;
             std::vector<int> values;
             // The read request carries only the index after function byte 0x11, and the scripted
             // {0x00} answer is accepted for format 2 with two LEDs.
             return f.GetPattern(3, &option, &values);
         },
         {{0x10, 0xFF, 0x07, 0x11, 0x03}}},
        {"GetPattern in an unknown format",
         limits(0, 2),
         [](auto& f) {
             std::uint8_t option = 0;
             std::vector<int> values;
             // Format 0 is refused like format 4 in SetPattern, so nothing follows the limits
             // request.
             return !f.GetPattern(3, &option, &values);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatternFixture fx;
        fx.device->script(FakeOutcome::payload(c.limits));
        // This answer serves the operation's own request if one is sent; refused operations leave
        // it unused.
        fx.device->script(FakeOutcome::payload({0x00}));
        EXPECT_TRUE(c.op(*fx.feature));
        auto frames = fx.device->frames();
        ASSERT_FALSE(frames.empty());
        // The limits request must come first in every case, so it is checked and removed before
        // the rest is compared.
        EXPECT_EQ(frames[0], kInfoFrame);
        frames.erase(frames.begin());
        EXPECT_EQ(frames, c.frames);
    }
}

// GetPatternName goes straight to function 0x31 with the index. The answer repeats index 4, then
// gives length 3 and the characters, which replace the old contents of name.
TEST(Feature807BRpmLedPattern, GetPatternNameAsksNoLimits) {
    PatternFixture fx;
    fx.device->script(FakeOutcome::payload({0x04, 0x03, 'a', 'b', 'c'}));
    std::string name = "old";
    ASSERT_TRUE(fx.feature->GetPatternName(4, &name));
    EXPECT_EQ(name, "abc");
    EXPECT_EQ(fx.device->frames(), (std::vector<Bytes>{{0x10, 0xFF, 0x07, 0x31, 0x04}}));
}

// The answer holds index, length and then the characters, and the name is exactly length bytes,
// padding zeros included. Length 14 (0x0E) fills the padded answer after its two leading bytes; 15
// does not. A failed decode leaves name as "old" and records CommandResponseTooShort.
TEST(Feature807BRpmLedPattern, NameDecoding) {
    struct Case {
        const char* what;
        FakeOutcome answer;
        bool ok;
        std::string name;
    } cases[] = {
        {"empty name", FakeOutcome::payload({0x01, 0x00, 'x'}), true, ""},
        {"name filling the answer", FakeOutcome::payload({0x01, 0x0E, 'a', 'b', 'c'}), true,
         std::string("abc") + std::string(11, '\0')},
        // Lengths the answer does not carry.
        {"one past a padded answer", FakeOutcome::payload({0x01, 0x0F, 'a'}), false, "old"},
        {"length 255", FakeOutcome::payload({0x01, 0xFF, 'a'}), false, "old"},
        {"one past a short answer", FakeOutcome::frame({0x10, 0xFF, 0x07, 0x31, 0x01, 0x02, 'a'}),
         false, "old"},
        {"exactly a short answer", FakeOutcome::frame({0x10, 0xFF, 0x07, 0x31, 0x01, 0x01, 'a'}),
         true, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatternFixture fx;
        // A seven-byte frame leaves three payload bytes: index, length and one character. Length 1
        // therefore fits and length 2 does not.
        fx.device->script(c.answer);
        std::string name = "old";
        EXPECT_EQ(fx.feature->GetPatternName(1, &name), c.ok);
        EXPECT_EQ(name, c.name);
        if (!c.ok) {
            EXPECT_EQ(portix::last_error_status().code, ErrorCode::CommandResponseTooShort);
        }
    }
}

// The answer's second byte is the option, and the values follow in the format given by the limits.
// Values are appended after the 99 already in the vector. On failure both option (0xEE) and values
// stay as they were.
TEST(Feature807BRpmLedPattern, PatternDecoding) {
    // Worked examples: format 3 byte 0x0B is binary 1011, read lowest bit first as 1, 1, 0, 1.
    // Format 1 reads 01 02 03 as 0x010203. After the option, 14 bytes remain: four 3-byte LEDs fit
    // and five do not, 14 one-byte LEDs fit and 15 do not, 112 bits fit and 113 do not.
    struct Case {
        const char* what;
        Bytes limits;
        Bytes answer;
        bool ok;
        std::uint8_t option;
        std::vector<int> values; // after the 99 already in the vector
    } cases[] = {
        {"format 2", limits(2, 3), {0x00, 0x05, 0x0A, 0x0B, 0x0C}, true, 5, {99, 10, 11, 12}},
        {"format 3", limits(3, 4), {0x00, 0x01, 0x0B}, true, 1, {99, 1, 1, 0, 1}},
        {"format 1",
         limits(1, 2),
         {0x00, 0x02, 0x01, 0x02, 0x03, 0xFF, 0x00, 0x01},
         true,
         2,
         {99, 0x010203, 0xFF0001}},
        {"format 1: four LEDs fill the answer",
         limits(1, 4),
         {0x00, 0x00},
         true,
         0,
         {99, 0, 0, 0, 0}},
        // The wheel's own LED count beyond what its answer carries.
        {"format 1: five LEDs", limits(1, 5), {0x00, 0x07}, false, 0xEE, {99}},
        {"format 2: fifteen LEDs", limits(2, 15), {0x00, 0x07}, false, 0xEE, {99}},
        {"format 3: 113 LEDs", limits(3, 113), {0x00, 0x07}, false, 0xEE, {99}},
        {"format 3: 112 LEDs fit",
         limits(3, 112),
         {0x00, 0x07},
         true,
         7,
         [] {
             // 112 LEDs read as 112 zeros from the padding after 0x07, so the vector holds the 99
             // plus 112 entries.
             std::vector<int> v(113, 0);
             v[0] = 99;
             return v;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatternFixture fx;
        // GetPattern asks for the limits first, so the first scripted payload answers that request
        // and the second answers the pattern read.
        fx.device->script(FakeOutcome::payload(c.limits));
        fx.device->script(FakeOutcome::payload(c.answer));
        std::uint8_t option = 0xEE;
        std::vector<int> values{99};
        EXPECT_EQ(fx.feature->GetPattern(2, &option, &values), c.ok);
        EXPECT_EQ(option, c.option);
        EXPECT_EQ(values, c.values);
    }
}

// Each operation is made to fail at each request it sends, in two ways. A device error 3 must
// surface as Vxp20OutOfRange. An answer for feature index 0x08 instead of 0x07 must surface as
// Failure.
TEST(Feature807BRpmLedPattern, Errors) {
    using Op = std::function<bool(IFeature807BRpmLedPattern&)>;
    const struct OpCase {
        const char* what;
        Op op;
        // GetInfo and GetPatternName send a single request, so only their first pass runs. The
        // other operations also get a pass where the limits succeed and their own request fails.
        bool asks_limits = true;
    } ops[] = {
        {"GetInfo",
         [](auto& f) {
             RpmLedPatternInfo i;
             return f.GetInfo(&i);
         },
         false},
        {"GetPattern",
         [](auto& f) {
             std::uint8_t o = 0;
             std::vector<int> v;
             return f.GetPattern(1, &o, &v);
         }},
        {"SetPattern", [](auto& f) { return f.SetPattern(1, 0, {1}); }},
        {"GetPatternName",
         [](auto& f) {
             std::string n;
             return f.GetPatternName(1, &n);
         },
         false},
        {"SetPatternName", [](auto& f) { return f.SetPatternName(1, "a"); }},
    };
    for (const auto& c : ops) {
        SCOPED_TRACE(c.what);
        for (const bool limits_fail : {true, false}) {
            if (!limits_fail && !c.asks_limits) {
                continue;
            }
            // Either the limits request or the operation's own one fails.
            {
                PatternFixture fx;
                // The scripted limits answer serves the first request, and the responder answers
                // the rest.
                if (!limits_fail) {
                    fx.device->script(FakeOutcome::payload(limits()));
                }
                fx.device->set_responder(
                    [](const RecordedRequest&) { return FakeOutcome::device_error(3); });
                EXPECT_FALSE(c.op(*fx.feature));
                EXPECT_EQ(portix::last_error_status().code, ErrorCode::Vxp20OutOfRange);
            }
            {
                PatternFixture fx;
                if (!limits_fail) {
                    fx.device->script(FakeOutcome::payload(limits()));
                }
                fx.device->set_responder([](const RecordedRequest& r) {
                    // The answer echoes the request's function byte and carries limit-like bytes,
                    // so the index byte 0x08 is what differs.
                    return FakeOutcome::frame({0x10, 0xFF, 0x08, r.frame[3], 3, 2, 10});
                });
                EXPECT_FALSE(c.op(*fx.feature));
                EXPECT_EQ(portix::last_error_status().code, ErrorCode::Failure);
            }
        }
    }
}

// The feature runs against the simulated wheel (format 3, 10 LEDs) through the fake device's
// forwarding. Values set are checked in the simulator's state and read back through the wire
// format.
TEST(Feature807BRpmLedPatternWheel, PatternsAndNamesRoundTrip) {
    auto simulated = std::make_shared<SimulatedVxpDevice>();
    SimWheelRpmLedPattern::Options options;
    options.format = 3;
    options.led_count = 10;
    auto patterns = install_wheel_rpm_led_pattern(*simulated, options);
    auto device = ffbtest::features::make_device();
    device->forward_to(simulated);
    auto feature = device->make<IFeature807BRpmLedPattern>(0x807B, patterns->feature_index());

    // Ten 0/1 values, one per LED, which format 3 packs into bits.
    const std::vector<int> lit{1, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(feature->SetPattern(2, 0x04, lit));
    EXPECT_EQ(patterns->pattern(2).values, lit);
    std::uint8_t option = 0;
    std::vector<int> back;
    ASSERT_TRUE(feature->GetPattern(2, &option, &back));
    EXPECT_EQ(option, 4);
    EXPECT_EQ(back, lit);

    ASSERT_TRUE(feature->SetPatternName(2, "Launch"));
    EXPECT_EQ(patterns->name(2), "Launch");
    std::string name;
    ASSERT_TRUE(feature->GetPatternName(2, &name));
    EXPECT_EQ(name, "Launch");
}

} // namespace
} // namespace ffbtest::features
