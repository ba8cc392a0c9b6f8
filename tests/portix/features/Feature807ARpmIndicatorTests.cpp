// RPM indicator 0x807A: request frames in each LED format, the decoding of its
// answers and of the mode-change event, counts that do not fit their answer,
// the lazily learnt format and mode count, and the errors. Expected bytes are
// worked out by hand from the wire format.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/LastError.hpp"
#include "core/immediate_executor.hpp"
#include "core/safe_executor.hpp"
#include "features/framework/Feature.hpp"
#include "features/wheel/interfaces/IFeature807ARpmIndicator.hpp"
#include "tests/portix/features/FeatureTestDevice.hpp"
#include "tests/sim/SimWheelRpmIndicator.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {

using portix::ErrorCode;
using portix::IFeature807ARpmIndicator;
using portix::IIFeature807ARpmIndicator;

// A scripted wheel with the feature at index 7; `format` (when not 0) is
// learnt first, and that request is forgotten.
struct RpmFixture {
    // The scripted GetInfo answer also gives 10 LEDs and 3 modes, so the mode count is known as
    // well as the format.
    explicit RpmFixture(std::uint8_t format = 0) {
        if (format != 0) {
            device->script(FakeOutcome::payload({format, 10, 3}));
            std::uint8_t learnt = 0;
            EXPECT_TRUE(feature->GetInfo(&learnt, nullptr, nullptr));
            device->clear_requests();
        }
    }
    // Default member initializers run before the constructor body, so device and feature already
    // exist when the constructor above uses them.
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<IFeature807ARpmIndicator> feature =
        device->make<IFeature807ARpmIndicator>(0x807A, 0x07);
};

// Records each mode change as an int. modes() returns a copy taken under the same lock as the
// appends, so the test never reads the vector while a callback is adding to it.
class ModeRecorder : public IIFeature807ARpmIndicator::Report {
public:
    void OnRPMModeChanged(IIFeature807ARpmIndicator::mode changed) override {
        std::lock_guard<std::mutex> lock(modes_mutex_);
        modes_.push_back(static_cast<int>(changed));
    }
    std::vector<int> modes() {
        std::lock_guard<std::mutex> lock(modes_mutex_);
        return modes_;
    }

private:
    std::mutex modes_mutex_; // guards modes_
    std::vector<int> modes_;
};

namespace {

using Op = std::function<bool(IFeature807ARpmIndicator&)>;

// Three colours with one byte set each, so each LED format shows which byte of a value it sends.
const std::vector<int> kRgb = {0xFF0000, 0x00FF00, 0x0000FF};

// A frame starts with 0x10 when it carries at most three parameter bytes and with 0x11 otherwise,
// then 0xFF and feature index 0x07. Byte 3 holds the function in its high nibble and 1 in its low
// nibble, so 0x41 is function 4.
TEST(Feature807ARpmIndicator, RequestFrames) {
    struct Case {
        const char* what;
        std::uint8_t format;
        Op op;
        Bytes frame;
    } cases[] = {
        {"GetInfo",
         0,
         [](auto& f) { return f.GetInfo(nullptr, nullptr, nullptr); },
         {0x10, 0xFF, 0x07, 0x01}},
        {"GetMode",
         0,
         [](auto& f) {
             std::uint8_t m = 0;
             return f.GetMode(&m);
         },
         {0x10, 0xFF, 0x07, 0x21}},
        {"SetMode",
         0,
         [](auto& f) { return f.SetMode(2, nullptr); },
         {0x10, 0xFF, 0x07, 0x31, 0x02}},
        {"GetLedValues",
         1,
         [](auto& f) {
             std::vector<int> v;
             return f.GetLedValues(1, 5, &v);
         },
         {0x10, 0xFF, 0x07, 0x41, 0x01, 0x05}},
        {"SetLedValues in format 1: every value, 3 bytes each",
         1,
         [](auto& f) { return f.SetLedValues(0, 3, kRgb); },
         {0x11, 0xFF, 0x07, 0x51, 0x00, 0x03, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00,
          0xFF}},
        {"SetLedValues in format 1 ignores the count",
         1,
         [](auto& f) {
             // Format 1 sends three big-endian bytes for every value given, so count 1 with two
             // values still sends 01 02 03 04 05 06.
             return f.SetLedValues(0, 1, {0x010203, 0x040506});
         },
         {0x11, 0xFF, 0x07, 0x51, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
        {"SetLedValues in format 2: low bytes",
         2,
         [](auto& f) { return f.SetLedValues(0, 3, kRgb); },
         {0x11, 0xFF, 0x07, 0x51, 0x00, 0x03, 0x00, 0x00, 0xFF}},
        {"SetLedValues in format 2 stops at the count",
         2,
         [](auto& f) { return f.SetLedValues(4, 2, kRgb); },
         {0x11, 0xFF, 0x07, 0x51, 0x04, 0x02, 0x00, 0x00}},
        {"SetLedValues in format 3: one bit each",
         3,
         [](auto& f) { return f.SetLedValues(0, 3, kRgb); },
         {0x10, 0xFF, 0x07, 0x51, 0x00, 0x03, 0x07}},
        {"SetLedValues in format 3 over a byte boundary",
         3,
         [](auto& f) {
             // Format 3 packs values as bits, starting at bit 0 of the first byte. Values 0 and 7
             // give 0x81, and value 9 gives 0x02 in the second byte.
             return f.SetLedValues(0, 10, {1, 0, 0, 0, 0, 0, 0, 1, 0, 1});
         },
         {0x11, 0xFF, 0x07, 0x51, 0x00, 0x0A, 0x81, 0x02}},
        {"SetLedValues in an unknown format sends no values",
         9,
         [](auto& f) { return f.SetLedValues(0, 3, kRgb); },
         {0x10, 0xFF, 0x07, 0x51, 0x00, 0x03}},
        {"SetRpmValues",
         0,
         [](auto& f) { return f.SetRpmValues(1, 10, 4); },
         {0x11, 0xFF, 0x07, 0x61, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x04}},
        {"SetRpmValues big values",
         0,
         [](auto& f) { return f.SetRpmValues(0xFFFF, 0x1234, 0); },
         {0x11, 0xFF, 0x07, 0x61, 0xFF, 0xFF, 0x12, 0x34, 0x00, 0x00}},
        {"GetRpmValues",
         0,
         [](auto& f) { return f.GetRpmValues(nullptr, nullptr, nullptr); },
         {0x10, 0xFF, 0x07, 0x71}},
    };
    // Each case first learns its format (format 0 skips this), then makes one call. Format 2 sends
    // the low byte of each value up to the count, so SetLedValues(4, 2, kRgb) sends 00 00.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RpmFixture fx(c.format);
        // One six-byte answer is long enough for every call in this table.
        fx.device->script(FakeOutcome::payload({0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));
        EXPECT_TRUE(c.op(*fx.feature));
        ASSERT_EQ(fx.device->requests().size(), 1u);
        EXPECT_EQ(fx.device->requests()[0].frame, c.frame);
        // Every request here is sent with cache mode 0.
        EXPECT_EQ(fx.device->requests()[0].cache_mode, 0);
    }
}

TEST(Feature807ARpmIndicator, AnswerDecoding) {
    RpmFixture fx;
    fx.device->script(FakeOutcome::payload({0x01, 0x0A, 0x03}));
    std::uint8_t format = 0;
    int leds = -1, modes = -1;
    // GetInfo answers with the format, LED count and mode count in bytes 0, 1 and 2.
    ASSERT_TRUE(fx.feature->GetInfo(&format, &leds, &modes));
    EXPECT_EQ(format, 1);
    EXPECT_EQ(leds, 10);
    EXPECT_EQ(modes, 3);

    // The mode count is known now: one request.
    fx.device->clear_requests();
    // With three modes known from GetInfo, GetModes sends only its own request and replaces the
    // list with the three mode bytes.
    fx.device->script(FakeOutcome::payload({0x01, 0x02, 0x05}));
    std::vector<std::uint8_t> list{9, 9, 9, 9};
    ASSERT_TRUE(fx.feature->GetModes(&list));
    EXPECT_EQ(list, (std::vector<std::uint8_t>{1, 2, 5}));
    EXPECT_EQ(fx.device->requests().size(), 1u);

    // GetMode reads answer byte 0. SetMode returns the mode byte the wheel answers with.
    fx.device->script(FakeOutcome::payload({0x04}));
    std::uint8_t mode = 0;
    ASSERT_TRUE(fx.feature->GetMode(&mode));
    EXPECT_EQ(mode, 4);
    fx.device->script(FakeOutcome::payload({0x02}));
    std::uint8_t answer = 0;
    ASSERT_TRUE(fx.feature->SetMode(2, &answer));
    EXPECT_EQ(answer, 2);

    // The answer holds three big-endian words in bytes 0–5, read unsigned: FF FE gives 0xFFFE, not
    // a negative number.
    fx.device->script(FakeOutcome::payload({0x00, 0x01, 0x00, 0x0A, 0xFF, 0xFE}));
    int a = -1, b = -1, c = -1;
    ASSERT_TRUE(fx.feature->GetRpmValues(&a, &b, &c));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 10);
    EXPECT_EQ(c, 0xFFFE);
}

TEST(Feature807ARpmIndicator, LedValuesInEachFormat) {
    struct Case {
        const char* what;
        std::uint8_t format;
        Bytes answer;
        bool ok;
        std::vector<int> values;
    } cases[] = {
        {"format 3: bits from bit 0", 3, {0x00, 0x03, 0x0B}, true, {1, 1, 0}},
        {"format 3 across bytes",
         3,
         {0x00, 0x0A, 0x00, 0x03},
         true,
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"format 2: one byte each", 2, {0x00, 0x03, 0x07, 0x08, 0xFF}, true, {7, 8, 255}},
        {"format 1: three bytes each",
         1,
         {0x00, 0x02, 0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF},
         true,
         {0x123456, 0xFFFFFF}},
        {"format 1: four values fill the answer", 1, {0x00, 0x04}, true, {0, 0, 0, 0}},
        {"a count of 0", 1, {0x00, 0x00}, true, {}},
        {"an unknown format reads nothing", 7, {0x00, 0x03, 1, 2, 3}, true, {}},
        // Counts the 14 value bytes of the answer cannot hold.
        {"format 1: five values", 1, {0x00, 0x05}, false, {42}},
        {"format 2: fifteen values", 2, {0x00, 0x0F}, false, {42}},
        {"format 3: 113 values", 3, {0x00, 0x71}, false, {42}},
        {"format 3: 112 values fit", 3, {0x00, 0x70}, true, std::vector<int>(112, 0)},
        {"format 1: count 255", 1, {0x00, 0xFF}, false, {42}},
    };
    // Values start at answer byte 2, and byte 1 is the count. Format 3 reads bits from bit 0: 0x0B
    // sets bits 0 and 1, giving 1, 1, 0. Across bytes, 0x00 0x03 sets values 8 and 9. Fourteen
    // value bytes hold four format 1 values, fourteen format 2 values or 112 bits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RpmFixture fx(c.format);
        fx.device->script(FakeOutcome::payload(c.answer));
        // Starting from {42} makes an untouched vector visible on failure, since a successful call
        // replaces the whole vector.
        std::vector<int> values{42};
        EXPECT_EQ(fx.feature->GetLedValues(0, 0, &values), c.ok);
        EXPECT_EQ(values, c.values);
        if (!c.ok) {
            EXPECT_EQ(portix::last_error_status().code, ErrorCode::CommandResponseTooShort);
        }
    }
}

TEST(Feature807ARpmIndicator, FormatAndModeCountAreLearntOnFirstNeed) {
    {
        // GetLedValues learns the format after its own request, once.
        RpmFixture fx;
        // The LED answer is scripted before the GetInfo answer because GetLedValues sends its own
        // request first and asks for the format only afterwards.
        fx.device->script(FakeOutcome::payload({0x00, 0x03, 0x0B}));
        fx.device->script(FakeOutcome::payload({0x03, 0x0A, 0x02}));
        std::vector<int> values;
        ASSERT_TRUE(fx.feature->GetLedValues(0, 3, &values));
        EXPECT_EQ(values, (std::vector<int>{1, 1, 0}));
        fx.device->script(FakeOutcome::payload({0x00}));
        // The learnt format is kept, so SetLedValues sends only its own frame and packs 1, 1 as
        // bits into 0x03.
        ASSERT_TRUE(fx.feature->SetLedValues(0, 2, {1, 1}));
        const auto frames = fx.device->frames();
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0], (Bytes{0x10, 0xFF, 0x07, 0x41, 0x00, 0x03}));
        EXPECT_EQ(frames[1], (Bytes{0x10, 0xFF, 0x07, 0x01}));
        EXPECT_EQ(frames[2], (Bytes{0x10, 0xFF, 0x07, 0x51, 0x00, 0x02, 0x03}));
    }
    {
        // SetLedValues asks the format first.
        RpmFixture fx;
        // Format 2 is learnt before the write, so only the low byte of 0x1FF goes out, which is
        // 0xFF.
        fx.device->script(FakeOutcome::payload({0x02, 0x0A, 0x02}));
        fx.device->script(FakeOutcome::payload({0x00}));
        ASSERT_TRUE(fx.feature->SetLedValues(0, 2, {0x1FF, 0x22}));
        const auto frames = fx.device->frames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0], (Bytes{0x10, 0xFF, 0x07, 0x01}));
        EXPECT_EQ(frames[1], (Bytes{0x11, 0xFF, 0x07, 0x51, 0x00, 0x02, 0xFF, 0x22}));
    }
    {
        // A wheel of no modes is asked again each time.
        RpmFixture fx;
        // A mode count of 0 is not kept as known. Each GetModes asks GetInfo (0x01) again before
        // sending its own request (0x11), giving four frames for two calls, and the list ends up
        // empty.
        fx.device->set_responder([](const RecordedRequest&) {
            return FakeOutcome::payload({0x01, 0x0A, 0x00});
        });
        std::vector<std::uint8_t> modes{1};
        ASSERT_TRUE(fx.feature->GetModes(&modes));
        ASSERT_TRUE(fx.feature->GetModes(&modes));
        EXPECT_TRUE(modes.empty());
        const auto frames = fx.device->frames();
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(frames[0][3], 0x01);
        EXPECT_EQ(frames[1][3], 0x11);
        EXPECT_EQ(frames[2][3], 0x01);
    }
}

TEST(Feature807ARpmIndicator, ModeChangedEvent) {
    RpmFixture fx;
    ModeRecorder recorder;
    // The checks run right after each injection, relying on the immediate executor to deliver
    // reports during the injection itself.
    fx.feature->subscribe(&recorder, portix::safe_executor(portix::immediate_executor()));
    // Only notification 0 carries a mode change, taken unchanged from payload byte 0. Function 1
    // produces no call, and 0xFE passes through as it is.
    fx.device->inject_notification(0x07, 0, {0x02});
    fx.device->inject_notification(0x07, 1, {0x03});
    fx.device->inject_notification(0x07, 0, {0xFE});
    EXPECT_EQ(recorder.modes(), (std::vector<int>{2, 0xFE}));
    // An empty payload carries no mode.
    std::dynamic_pointer_cast<portix::Feature>(fx.feature)->dispatch_report(0, {});
    EXPECT_EQ(recorder.modes().size(), 2u);
    // The recorder is unsubscribed before it goes out of scope at the end of the test.
    fx.feature->unsubscribe(&recorder);
}

TEST(Feature807ARpmIndicator, Errors) {
    const struct OpCase {
        const char* what;
        Op op;
        bool short_fails; // a three-byte answer is too short
    } ops[] = {
        {"GetInfo", [](auto& f) { return f.GetInfo(nullptr, nullptr, nullptr); }, false},
        {"GetModes",
         [](auto& f) {
             std::vector<std::uint8_t> m;
             return f.GetModes(&m);
         },
         false},
        {"GetMode",
         [](auto& f) {
             std::uint8_t m = 0;
             return f.GetMode(&m);
         },
         false},
        {"SetMode", [](auto& f) { return f.SetMode(1, nullptr); }, false},
        {"GetLedValues",
         [](auto& f) {
             std::vector<int> v;
             return f.GetLedValues(0, 1, &v);
         },
         false},
        {"SetLedValues", [](auto& f) { return f.SetLedValues(0, 1, {1}); }, false},
        {"SetRpmValues", [](auto& f) { return f.SetRpmValues(1, 2, 3); }, false},
        {"GetRpmValues", [](auto& f) { return f.GetRpmValues(nullptr, nullptr, nullptr); }, true},
    };
    for (const auto& c : ops) {
        SCOPED_TRACE(c.what);
        {
            // Each block learns format 2 first, so the LED calls need no extra request. Device
            // error 2 is reported as Vxp20InvalidArgument for every operation.
            RpmFixture fx(2);
            fx.device->set_responder(
                [](const RecordedRequest&) { return FakeOutcome::device_error(2); });
            EXPECT_FALSE(c.op(*fx.feature));
            EXPECT_EQ(portix::last_error_status().code, ErrorCode::Vxp20InvalidArgument);
        }
        {
            RpmFixture fx(2);
            fx.device->set_responder([](const RecordedRequest& r) {
                // An answer from feature index 0x09 instead of 0x07, even with the right function
                // byte, fails with ErrorCode::Failure.
                return FakeOutcome::frame({0x10, 0xFF, 0x09, r.frame[3], 0x03, 0x01, 0x01});
            });
            EXPECT_FALSE(c.op(*fx.feature));
            EXPECT_EQ(portix::last_error_status().code, ErrorCode::Failure);
        }
        {
            RpmFixture fx(2);
            fx.device->set_responder([](const RecordedRequest& r) {
                // A correctly addressed three-byte answer satisfies every call except
                // GetRpmValues, which needs six bytes. GetLedValues reads a count of 0 from it.
                return FakeOutcome::frame({0x10, 0xFF, 0x07, r.frame[3], 0x03, 0x00, 0x00});
            });
            EXPECT_EQ(c.op(*fx.feature), !c.short_fails);
            if (c.short_fails) {
                EXPECT_EQ(portix::last_error_status().code, ErrorCode::CommandResponseTooShort);
            }
        }
    }
}

TEST(Feature807ARpmIndicator, ModeListLongerThanItsAnswerFails) {
    RpmFixture fx;
    // Seventeen modes cannot fit in the answer, so GetModes fails and leaves the list untouched.
    fx.device->script(FakeOutcome::payload({0x01, 0x0A, 0x11})); // 17 modes
    fx.device->script(FakeOutcome::payload({0x01, 0x02, 0x03}));
    std::vector<std::uint8_t> modes{7};
    EXPECT_FALSE(fx.feature->GetModes(&modes));
    EXPECT_EQ(modes, (std::vector<std::uint8_t>{7}));
}

TEST(Feature807ARpmIndicator, NullOutputsWhereTheyAreRequiredSendNothing) {
    RpmFixture fx;
    // A null output makes each of these calls fail before any request is sent.
    EXPECT_FALSE(fx.feature->GetModes(nullptr));
    EXPECT_FALSE(fx.feature->GetMode(nullptr));
    EXPECT_FALSE(fx.feature->GetLedValues(0, 1, nullptr));
    EXPECT_TRUE(fx.device->requests().empty());
}

TEST(Feature807ARpmIndicatorWheel, LedsModesAndRpmValuesAgainstTheSimulatedWheel) {
    auto simulated = std::make_shared<SimulatedVxpDevice>();
    SimWheelRpmIndicator::Options options;
    options.format = 1;
    options.led_count = 4;
    // The simulated wheel uses format 1 with four LEDs. The scripted device forwards its requests
    // to the simulation, so each call runs end to end.
    auto row = install_wheel_rpm_indicator(*simulated, options);
    auto device = ffbtest::features::make_device();
    device->forward_to(simulated);
    auto feature = device->make<IFeature807ARpmIndicator>(0x807A, row->feature_index());
    ModeRecorder recorder;
    feature->subscribe(&recorder, portix::safe_executor(portix::immediate_executor()));

    ASSERT_TRUE(feature->SetMode(0, nullptr));
    // Only three values are written, so the fourth LED keeps 0, and reading all four returns the
    // same list.
    ASSERT_TRUE(feature->SetLedValues(0, 3, kRgb));
    EXPECT_EQ(row->leds(), (std::vector<int>{0xFF0000, 0x00FF00, 0x0000FF, 0}));
    std::vector<int> back;
    ASSERT_TRUE(feature->GetLedValues(0, 4, &back));
    EXPECT_EQ(back, row->leds());

    ASSERT_TRUE(feature->SetRpmValues(1, 4, 3));
    EXPECT_EQ(row->rpm(), (std::array<std::uint16_t, 3>{1, 4, 3}));
    int a = 0, b = 0, c = 0;
    ASSERT_TRUE(feature->GetRpmValues(&a, &b, &c));
    // This checks the order in a single comparison: 1, 4, 3 gives 143, and any other order of
    // these three digits gives a different number.
    EXPECT_EQ(a * 100 + b * 10 + c, 143);

    EXPECT_FALSE(feature->SetMode(7, nullptr)); // not one of the wheel's modes
    // A mode change on the simulated wheel reaches the recorder, and GetMode then reads the same
    // mode.
    row->change_mode(2);
    EXPECT_EQ(recorder.modes(), (std::vector<int>{2}));
    std::uint8_t mode = 0;
    ASSERT_TRUE(feature->GetMode(&mode));
    EXPECT_EQ(mode, 2);
    feature->unsubscribe(&recorder);
}

} // namespace
} // namespace ffbtest::features
