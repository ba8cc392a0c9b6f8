// Arbalest earbud molding (0x0700) and tap control (0x0701): their frames
// (StartMolding on the function of SetMoldingPrepMode), the action check by
// feature version, values passed through unchanged, and the two-byte events.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/arbalest/interfaces/IFeature0700ShaprMolding.hpp"
#include "features/arbalest/interfaces/IFeature0701ROZodaTapControl.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/ArbalestFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Molding = IIFeature0700ShaprMolding;
using Tap = IIFeature0701ROZodaTapControl;

// Feature index at which both fixtures place their feature; it comes back as the third byte of
// every expected request frame.
constexpr std::uint8_t kIndex = 0x0C;

// Renders a two-byte event value as decimal text so event lists compare and print readably, e.g.
// {5, 6} becomes "5 6".
std::string pair_text(std::array<std::uint8_t, 2> value) {
    return std::to_string(value[0]) + " " + std::to_string(value[1]);
}

// ---- 0x0700 ----

struct MoldingFixture {
    // Each test builds a fresh fixture, so scripted replies and recorded requests from one case
    // never reach the next; the feature is made through the registry at version 0.
    std::shared_ptr<FakeDevice> device = make_arbalest_device();
    std::shared_ptr<IFeature0700ShaprMolding> molding =
        make_arbalest<IFeature0700ShaprMolding>(device, 0x0700, kIndex);
};

// The fourth byte is the function number shifted left four bits with software id 1 in the low
// bits, so function 0 gives 0x01 and function 1 gives 0x11. StartMolding shares function 0 with
// SetMoldingPrepMode and differs only by travelling in a long report, whose first byte is 0x11
// instead of 0x10.
TEST(ArbalestShaprMolding, RequestFrames) {
    MoldingFixture f;
    // make_arbalest returns null when the registry made nothing or made a class not of this
    // interface, so stop before dereferencing it.
    ASSERT_TRUE(f.molding);
    expect_frames(f.device,
                  {
                      {"SetMoldingPrepMode(1)",
                       [&] { f.molding->SetMoldingPrepMode(1).ignore(); },
                       {0x10, 0xFF, kIndex, 0x01, 0x01}},
                      {"GetMoldingPrepMode",
                       [&] { f.molding->GetMoldingPrepMode().ignore(); },
                       {0x10, 0xFF, kIndex, 0x11}},
                      {"StartMolding: function 0, a long report",
                       [&] {
                           // The five argument bytes follow the function byte unchanged and in
                           // order.
                           f.molding->StartMolding({0x01, 0x02, 0x03, 0x04, 0x05}).ignore();
                       },
                       {0x11, 0xFF, kIndex, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05}},
                  });
}

// The first reply byte is the mode and later bytes are ignored, so {0x02, 0x07} gives 2; an empty
// reply gives mode 0 rather than a failure.
TEST(ArbalestShaprMolding, DecodesTheModeAndCompletesTheSets) {
    struct Case {
        Bytes reply;
        std::uint8_t mode;
    } cases[] = {{{0x02, 0x07}, 2}, {{0xFF}, 0xFF}, {{}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        MoldingFixture f;
        f.device->script(exact_reply(c.reply));
        EXPECT_EQ(static_cast<std::uint8_t>(get_in_time(f.molding->GetMoldingPrepMode())), c.mode);
    }
    // Set calls complete whatever their reply holds, empty or three stray bytes; each call
    // consumes one scripted reply, so the reply is scripted twice for the two calls.
    for (const auto& reply : {exact_reply({}), exact_reply({9, 9, 9})}) {
        MoldingFixture f;
        f.device->script(reply);
        f.device->script(reply);
        EXPECT_NO_THROW(get_in_time(f.molding->SetMoldingPrepMode(0)));
        EXPECT_NO_THROW(get_in_time(f.molding->StartMolding({})));
    }
}

class HaltEvents : public Subscriber<Molding::MoldingHaltEvent> {
public:
    // Runs once per delivered halt event, on the executor the subscription was given.
    void onMoldingHaltEvent(Molding::HaltValue value) override {
        calls.push_back(pair_text(value));
    }
    std::vector<std::string> calls;
};

// Only event 0 is a halt. Its value is the first two payload bytes with missing bytes read as
// zero: {0x05} gives "5 0" and an empty payload gives "0 0", while a third byte is dropped. Event
// 1 reaches no subscriber.
TEST(ArbalestShaprMolding, HaltsReachSubscribersWhateverTheirLength) {
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::string> calls;
    } cases[] = {
        {"three bytes", 0, {0x05, 0x06, 0x07}, {"5 6"}},
        {"one byte", 0, {0x05}, {"5 0"}},
        {"empty", 0, {}, {"0 0"}},
        {"event 1", 1, {0x05, 0x06}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MoldingFixture f;
        // The label executor records one label per task it runs, so matching the label count to
        // the call count shows every delivery went through the subscriber's executor under the
        // named event.
        auto labels = std::make_shared<LabelExecutor>();
        HaltEvents events;
        events.subscribe(f.molding, executor(labels));
        // Feeds an event number and payload straight into the feature as if a report had arrived,
        // with no device traffic.
        std::dynamic_pointer_cast<Feature>(f.molding)->dispatch_report(c.event, c.payload);
        EXPECT_EQ(events.calls, c.calls);
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(c.calls.size(),
                                           "Feature0700ShaprMolding::Event::onMoldingHaltEvent"));
    }
}

// Each operation meets every failure from async_failures in turn: device errors 5 and 9 arrive as
// ArbppInvalidParam and ArbppBusy, while NoResponse and DeviceRemoved come through as they are.
TEST(ArbalestShaprMolding, RequestFailuresPassThrough) {
    MoldingFixture f;
    expect_async_failures(
        f.device,
        {
            {"SetMoldingPrepMode", failing<void>([&] { return f.molding->SetMoldingPrepMode(1); })},
            {"GetMoldingPrepMode", failing<Molding::MoldingPrepModeState>(
                                       [&] { return f.molding->GetMoldingPrepMode(); })},
            {"StartMolding", failing<void>([&] { return f.molding->StartMolding({}); })},
        });
}

// ---- 0x0701 ----

struct TapFixture {
    // The tap initializer reads device, which is declared first and so is already built when the
    // initializer runs; the version is applied through set_version before the cast to the
    // interface.
    explicit TapFixture(int version = 0)
        : tap(make_arbalest<IFeature0701ROZodaTapControl>(device, 0x0701, kIndex, version)) {}
    std::shared_ptr<FakeDevice> device = make_arbalest_device();
    std::shared_ptr<IFeature0701ROZodaTapControl> tap;
};

// Functions number 0 to 5 in the order setTapState, getTapState, setTapUserAction,
// getTapUserAction, setTapSensitivity, getTapSensitivity, giving fourth bytes 0x01 to 0x51;
// arguments follow in call order. Action 8 is sent at version 2 and 0xFF at version 3.
TEST(ArbalestTapControl, RequestFrames) {
    struct Case {
        int version;
        const char* operation;
        std::function<void(IFeature0701ROZodaTapControl&)> call;
        Bytes frame;
    } cases[] = {
        {0,
         "setTapState(3, 1)",
         [](auto& t) { t.setTapState(3, Tap::TapState{1}).ignore(); },
         {0x10, 0xFF, kIndex, 0x01, 0x03, 0x01}},
        {0,
         "getTapState(3)",
         [](auto& t) { t.getTapState(3).ignore(); },
         {0x10, 0xFF, kIndex, 0x11, 0x03}},
        {1,
         "setTapUserAction(1, 2, 7) at version 1",
         [](auto& t) { t.setTapUserAction(1, 2, Tap::Action{7}).ignore(); },
         {0x10, 0xFF, kIndex, 0x21, 0x01, 0x02, 0x07}},
        {2,
         "setTapUserAction(1, 2, 8) at version 2",
         [](auto& t) { t.setTapUserAction(1, 2, Tap::Action{8}).ignore(); },
         {0x10, 0xFF, kIndex, 0x21, 0x01, 0x02, 0x08}},
        {3,
         "setTapUserAction(0, 0, 255) at version 3",
         [](auto& t) { t.setTapUserAction(0, 0, Tap::Action{0xFF}).ignore(); },
         {0x10, 0xFF, kIndex, 0x21, 0x00, 0x00, 0xFF}},
        {0,
         "getTapUserAction(4, 5)",
         [](auto& t) { t.getTapUserAction(4, 5).ignore(); },
         {0x10, 0xFF, kIndex, 0x31, 0x04, 0x05}},
        {0,
         "setTapSensitivity(2)",
         [](auto& t) { t.setTapSensitivity(Tap::SensitivityLevel{2}).ignore(); },
         {0x10, 0xFF, kIndex, 0x41, 0x02}},
        {0,
         "getTapSensitivity",
         [](auto& t) { t.getTapSensitivity().ignore(); },
         {0x10, 0xFF, kIndex, 0x51}},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case, since the version is fixed when the feature is made.
        TapFixture f(c.version);
        ASSERT_TRUE(f.tap);
        expect_frames(f.device, {{c.operation, [&] { c.call(*f.tap); }, c.frame}});
    }
}

// An action the feature version does not allow fails at once with ArbppInvalidParam: 8 and 0x80 at
// version 1, and 0xFF at version 0. RequestFrames shows 8 accepted at version 2.
TEST(ArbalestTapControl, ExtendedActionsNeedVersionTwo) {
    struct Case {
        int version;
        std::uint8_t action;
    } cases[] = {{1, 8}, {0, 0xFF}, {1, 0x80}};
    for (const auto& c : cases) {
        // Unary plus prints the action as a number, not as a character.
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " action " << +c.action);
        TapFixture f(c.version);
        const auto status = failure_of(f.tap->setTapUserAction(1, 2, Tap::Action{c.action}));
        EXPECT_EQ(status.code, ErrorCode::ArbppInvalidParam);
        EXPECT_EQ(detail_of(status), "Action not supported by this feature version");
        EXPECT_EQ(status.sys, 0u);
        EXPECT_TRUE(status.payload.empty());
        // No frame is recorded, so the version check runs before any request is sent.
        EXPECT_TRUE(f.device->frames().empty());
    }
}

// Each get returns its first reply byte unchanged and ignores the rest, so {0x09, 0x55} gives 9.
// Replies are consumed in call order, so the calls must follow the order of the scripted payloads.
TEST(ArbalestTapControl, DecodesValuesUnchanged) {
    TapFixture f;
    f.device->script_payloads({{0x09, 0x55}, {0xFE}, {0x03, 0x01}}, false);
    EXPECT_EQ(static_cast<std::uint8_t>(get_in_time(f.tap->getTapUserAction(0, 0))), 9);
    EXPECT_EQ(static_cast<std::uint8_t>(get_in_time(f.tap->getTapState(0))), 0xFE);
    EXPECT_EQ(static_cast<std::uint8_t>(get_in_time(f.tap->getTapSensitivity())), 3);
    // A get reply without its byte has no value to give.
    f.device->script_payloads({{}, {}, {}}, false);
    // The molding mode decodes an empty reply as 0, but each tap get instead fails with
    // CommandResponseTooShort.
    EXPECT_EQ(failure_of(f.tap->getTapUserAction(0, 0)).code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(failure_of(f.tap->getTapState(0)).code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(failure_of(f.tap->getTapSensitivity()).code, ErrorCode::CommandResponseTooShort);
    // Set calls ignore reply contents, whether empty or four bytes; three replies are scripted per
    // round, one for each set call.
    for (const auto& reply : {exact_reply({}), exact_reply({1, 2, 3, 4})}) {
        for (int i = 0; i < 3; ++i) {
            f.device->script(reply);
        }
        EXPECT_NO_THROW(get_in_time(f.tap->setTapState(0, Tap::TapState{0})));
        EXPECT_NO_THROW(get_in_time(f.tap->setTapUserAction(0, 0, Tap::Action{0})));
        EXPECT_NO_THROW(get_in_time(f.tap->setTapSensitivity(Tap::SensitivityLevel{0})));
    }
}

class TapEvents : public Subscriber<Tap::TapDetected> {
public:
    void onTap(Tap::TapValue value) override { calls.push_back(pair_text(value)); }
    std::vector<std::string> calls;
};

// Event 0 delivers the first two payload bytes. With fewer than two bytes nothing is delivered,
// unlike the molding halt, which pads with zeros. Event 1 is ignored.
TEST(ArbalestTapControl, TapsReachSubscribers) {
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::string> calls;
    } cases[] = {
        {"three bytes", 0, {0x01, 0x02, 0x03}, {"1 2"}},
        {"one byte", 0, {0x01}, {}},
        {"empty", 0, {}, {}},
        {"event 1", 1, {0x01, 0x02}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TapFixture f;
        auto labels = std::make_shared<LabelExecutor>();
        TapEvents events;
        events.subscribe(f.tap, executor(labels));
        std::dynamic_pointer_cast<Feature>(f.tap)->dispatch_report(c.event, c.payload);
        EXPECT_EQ(events.calls, c.calls);
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(c.calls.size(),
                                           "Feature0701ROZodaTapControl::TapDetected::onTap"));
    }
    // Dispatching with no subscriber at all must not throw.
    TapFixture f;
    EXPECT_NO_THROW(std::dynamic_pointer_cast<Feature>(f.tap)->dispatch_report(0, {1, 2}))
        << "no subscribers";
}

TEST(ArbalestTapControl, RequestFailuresPassThrough) {
    // At version 2, action 9 gets past the version check, so setTapUserAction sends its request
    // and meets each scripted failure like the other operations.
    TapFixture f(2);
    expect_async_failures(
        f.device,
        {
            {"setTapState", failing<void>([&] { return f.tap->setTapState(0, Tap::TapState{}); })},
            {"getTapState", failing<Tap::TapState>([&] { return f.tap->getTapState(0); })},
            {"setTapUserAction",
             failing<void>([&] { return f.tap->setTapUserAction(0, 0, Tap::Action{9}); })},
            {"getTapUserAction",
             failing<Tap::Action>([&] { return f.tap->getTapUserAction(0, 0); })},
            {"setTapSensitivity",
             failing<void>([&] { return f.tap->setTapSensitivity(Tap::SensitivityLevel{}); })},
            {"getTapSensitivity",
             failing<Tap::SensitivityLevel>([&] { return f.tap->getTapSensitivity(); })},
        });
}

} // namespace
} // namespace ffbtest::features
