// Dual clutch (0x8127): settings, values and the settings-changed event.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/wheel/Feature8127DualClutch.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Clutch = IIFeature8127DualClutch;

// Feature index the fixture creates the feature at, and so the index byte each expected request
// frame carries.
constexpr std::uint8_t kIndex = 8;

// Built fresh for each case and test, so scripted outcomes and recorded frames never carry over.
struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Feature8127DualClutch> clutch =
        device->make<Feature8127DualClutch>(0x8127, kIndex);
};

TEST(DualClutchFeature, RequestFrames) {
    // Each case pairs one call with the single frame it must send; outputs are null because only
    // the request is checked here.
    struct Case {
        const char* operation;
        std::function<bool(Clutch&)> call;
        Bytes frame;
    } cases[] = {
        {"getInfo", [](Clutch& c) { return c.getInfo(nullptr); }, request_frame(kIndex, 0)},
        {"getValue(3)", [](Clutch& c) { return c.getValue(3, nullptr); },
         request_frame(kIndex, 1, {0x03})},
        {"getSettings sends four zero bytes",
         [](Clutch& c) { return c.getSettings(nullptr, nullptr, nullptr, nullptr); },
         request_frame(kIndex, 2, {0x00, 0x00, 0x00, 0x00})},
        {"setSettings(true, 0x1FF, 3, false)",
         [](Clutch& c) { return c.setSettings(true, 0x1FF, 3, false); },
         request_frame(kIndex, 3, {0x01, 0xFF, 0x03, 0x00})},
        {"setSettings(false, 0, 0x80, true)",
         [](Clutch& c) { return c.setSettings(false, 0, 0x80, true); },
         request_frame(kIndex, 3, {0x00, 0x00, 0x80, 0x01})},
    };
    // setSettings writes each argument as one byte: true as 0x01, 0x1FF keeps only its low byte
    // 0xFF, and 0x80 stays 0x80.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture f;
        // An empty answer is enough for the call to succeed.
        f.device->script(FakeOutcome::payload({}));
        EXPECT_TRUE(c.call(*f.clutch));
        // Exactly one frame per call: none of these functions sends a second request.
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
    }
}

// Five outcomes for five calls, used in the order scripted; exact_reply answers carry only the
// bytes given, so the decoder must treat the rest as zero.
TEST(DualClutchFeature, DecodesItsAnswersReadingMissingBytesAsZero) {
    Fixture f;
    f.device->script(exact_reply({0x81, 0x02, 0x03}));
    f.device->script(exact_reply({0x01, 0x02, 0x03}));
    f.device->script(FakeOutcome::payload({0xFF, 0xFE, 0xFD, 0xFC}));
    f.device->script(FakeOutcome::payload({0x00, 0x05, 0x10, 0x02}));
    f.device->script(exact_reply({0x01, 0x05, 0x10}));

    // The answer byte is 0x81, which would read as -127 if sign-extended; the int32 must hold 129.
    std::int32_t info = 0;
    ASSERT_TRUE(f.clutch->getInfo(&info));
    EXPECT_EQ(info, 0x81) << "zero-extended";
    std::uint32_t value = 0;
    ASSERT_TRUE(f.clutch->getValue(0, &value));
    // Four bytes, high byte first: 01 02 03 fill the top three and the missing fourth reads 0,
    // giving 0x01020300.
    EXPECT_EQ(value, 0x01020300u);
    ASSERT_TRUE(f.clutch->getValue(0, &value));
    EXPECT_EQ(value, 0xFFFEFDFCu);

    // Outputs start opposite to the expected flags, so each write by getSettings is visible.
    bool flagA = true, flagB = false;
    int valueA = 0, valueB = 0;
    ASSERT_TRUE(f.clutch->getSettings(&flagA, &valueA, &valueB, &flagB));
    EXPECT_FALSE(flagA);
    EXPECT_EQ(valueA, 5);
    // Byte 2 is 0x10, so valueB is 16; byte 3 is 0x02, so any nonzero flag byte reads as true.
    EXPECT_EQ(valueB, 16);
    EXPECT_TRUE(flagB);
    ASSERT_TRUE(f.clutch->getSettings(&flagA, &valueA, &valueB, &flagB));
    // The second answer is 01 05 10, so valueA and valueB would be 5 and 16 again; only the flags
    // are checked.
    EXPECT_TRUE(flagA);
    EXPECT_FALSE(flagB) << "the missing fourth byte";
}

TEST(DualClutchFeature, RequestFailuresPassThrough) {
    Fixture f;
    // Each entry gives the function number whose request the scripted failure answers.
    expect_request_failures(
        f.device, kIndex,
        {
            {"getInfo", 0, [&] { return f.clutch->getInfo(nullptr); }},
            {"getValue", 1, [&] { return f.clutch->getValue(0, nullptr); }},
            {"getSettings", 2,
             [&] { return f.clutch->getSettings(nullptr, nullptr, nullptr, nullptr); }},
            {"setSettings", 3, [&] { return f.clutch->setSettings(false, 0, 0, false); }},
        });
}

// Records each settings-changed call as one space-separated line, so a whole event compares as one
// string.
class ClutchEvents : public Subscriber<Clutch::Report> {
public:
    void OnSettingsChanged(bool flagA, int valueA, int valueB, bool flagB,
                           Clutch::DualClutchState state, bool flagC) override {
        // std::to_string prints each bool as 1 or 0, and the state is printed as its integer
        // value.
        calls.push_back(std::to_string(flagA) + " " + std::to_string(valueA) + " " +
                        std::to_string(valueB) + " " + std::to_string(flagB) + " " +
                        std::to_string(static_cast<int>(state)) + " " + std::to_string(flagC));
    }
    std::vector<std::string> calls;
};

TEST(DualClutchFeature, DecodesItsEvent) {
    // Six bytes map in order to flagA, valueA, valueB, flagB, state and flagC: 0x02 and 0x05 read
    // as true, 0x80 as 128 and 0xC3 as 195. Four bytes leave state and flagC at 0; three bytes, or
    // event 1, give no call.
    struct Case {
        const char* what;
        std::uint8_t event;
        Bytes payload;
        std::vector<std::string> calls;
    } cases[] = {
        {"six bytes", 0, {0x02, 0x80, 0x10, 0x00, 0xC3, 0x05}, {"1 128 16 0 195 1"}},
        {"four bytes: state and flagC read as 0", 0, {0x00, 0x01, 0x02, 0x01}, {"0 1 2 1 0 0"}},
        {"three bytes", 0, {0x01, 0x01, 0x01}, {}},
        {"another event", 1, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // The label executor records each delivery it runs, so the last check shows the call came
        // through it.
        auto labels = std::make_shared<LabelExecutor>();
        ClutchEvents events;
        events.subscribe(f.clutch, executor(labels));
        f.clutch->dispatch_report(c.event, c.payload);
        EXPECT_EQ(events.calls, c.calls);
        // One label when a call is expected, none otherwise.
        EXPECT_EQ(labels->labels(), c.calls.empty()
                                        ? std::vector<std::string>{}
                                        : std::vector<std::string>{
                                              "feature8127dualclutch::report::OnSettingsChanged"});
    }
}

} // namespace
} // namespace ffbtest::features
