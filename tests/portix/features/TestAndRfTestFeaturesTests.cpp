// Generic test (0x1800), manufacturing mode (0x1801) and RF test (0x1890):
// the raw requests and replies of the twins, their undecoded events, and the
// fixed layouts and argument checks of the RF tests. Expected bytes are worked
// out by hand from the wire formats.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/power_lighting/Feature1800GenericTest.hpp"
#include "features/power_lighting/Feature1801ManufacturingMode.hpp"
#include "features/power_lighting/Feature1890RfTest.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Every feature in this file is made at this index, and every expected request frame is built with
// it.
constexpr std::uint8_t kIndex = 11;

// Makes one feature of type T on a new fake device. device is declared before feature, so its
// default initializer has run when the constructor uses it.
template <class T>
struct On {
    explicit On(int id) : feature(device->make<T>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<T> feature;
};

// Zero-fills to 16 bytes, the length a payload reply is expected to arrive in.
Bytes padded(Bytes payload) {
    payload.resize(16, 0);
    return payload;
}

// ---- the twins ----

TEST(GenericTestFeature, RunTestSendsTheTestIdAndWantsItBack) {
    // RunTest sends function 0 with the test id followed by the parameters. Byte 0 of the reply
    // must repeat the test id, or the call fails with CommandResponseInvalid and the output is
    // left untouched. A short exact reply is copied with its own length.
    struct Case {
        const char* what;
        std::uint8_t test;
        Bytes params;
        FakeOutcome reply;
        Bytes frame;
        bool ok;
        ErrorCode code;
        Bytes out;
    } cases[] = {
        {"echoed",
         5,
         {0x01, 0x02},
         FakeOutcome::payload({0x05, 0xAA}),
         request_frame(kIndex, 0, {0x05, 0x01, 0x02}),
         true,
         ErrorCode::Success,
         padded({0x05, 0xAA})},
        {"no parameters",
         9,
         {},
         FakeOutcome::payload({0x09}),
         request_frame(kIndex, 0, {0x09}),
         true,
         ErrorCode::Success,
         padded({0x09})},
        {"a short report, copied as it came",
         5,
         {},
         exact_reply({0x05, 0x01, 0x02}),
         request_frame(kIndex, 0, {0x05}),
         true,
         ErrorCode::Success,
         {0x05, 0x01, 0x02}},
        {"another test answered",
         5,
         {0x01, 0x02},
         FakeOutcome::payload({0x06}),
         request_frame(kIndex, 0, {0x05, 0x01, 0x02}),
         false,
         ErrorCode::CommandResponseInvalid,
         {0xEE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        On<Feature1800GenericTest> f(0x1800);
        f.device->script(c.reply);
        // The 0xEE sentinel shows whether a failing call wrote the output.
        Bytes out{0xEE};
        EXPECT_EQ(f.feature->RunTest(c.test, c.params, &out), c.ok);
        EXPECT_EQ(last_error_status().code, c.code);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
    }
}

// RunCommand keeps only the low 4 bits of its first argument as the function number, so 0x13 goes
// out as function 3. The reply is copied whole without checking it against the request.
TEST(ManufacturingModeFeature, RunCommandUsesItsFirstArgumentAsTheFunction) {
    struct Case {
        const char* what;
        std::uint8_t function;
        Bytes params;
        Bytes frame;
    } cases[] = {
        {"function 3", 3, {0xAA}, request_frame(kIndex, 3, {0xAA})},
        {"function 15, no parameters", 15, {}, request_frame(kIndex, 15)},
        {"function 0x13 keeps its low 4 bits",
         0x13,
         {1, 2, 3, 4},
         request_frame(kIndex, 3, {1, 2, 3, 4})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        On<Feature1801ManufacturingMode> f(0x1801);
        f.device->script(FakeOutcome::payload({0x77}));
        Bytes out;
        EXPECT_TRUE(f.feature->RunCommand(c.function, c.params, &out));
        EXPECT_EQ(out, padded({0x77})) << "any reply, no echo test";
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        f.device->script(FakeOutcome::payload({}));
        // A null output is accepted, and the empty reply scripted just before is consumed.
        EXPECT_TRUE(f.feature->RunCommand(c.function, c.params, nullptr));
    }
}

// RunTest uses function 0 and RunCommand(4) uses function 4. Neither writes the output on failure,
// which the final check shows.
TEST(TestFeatureTwins, RequestFailuresPassThroughAndLeaveTheReply) {
    On<Feature1800GenericTest> test(0x1800);
    On<Feature1801ManufacturingMode> manufacturing(0x1801);
    Bytes out{0xEE};
    expect_request_failures(test.device, kIndex,
                            {{"RunTest", 0, [&] { return test.feature->RunTest(1, {}, &out); }}});
    expect_request_failures(
        manufacturing.device, kIndex,
        {{"RunCommand", 4, [&] { return manufacturing.feature->RunCommand(4, {}, &out); }}});
    EXPECT_EQ(out, Bytes{0xEE});
}

// Records each test response as an event and payload pair, in the order received.
template <class Response>
class TestResponses : public Subscriber<Response> {
public:
    void onTestResponse(int event, const std::vector<Byte>& payload) override {
        calls.push_back({event, payload});
    }
    std::vector<std::pair<int, Bytes>> calls;
};

// Two subscribers on one feature must each receive events 7, 0 and 15 with the payload unchanged
// and in dispatch order. That is 3 × 2 = 6 labelled callbacks.
template <class Feature, class Response>
void expect_every_event_passed_on(int id, const std::string& label) {
    On<Feature> f(id);
    auto labels = std::make_shared<LabelExecutor>();
    TestResponses<Response> first;
    TestResponses<Response> second;
    first.subscribe(f.feature, executor(labels));
    second.subscribe(f.feature, executor(labels));
    const Bytes payload = padded({0x01, 0x02, 0x03});
    for (unsigned event : {7u, 0u, 15u}) {
        f.feature->dispatch_report(event, payload);
    }
    const std::vector<std::pair<int, Bytes>> expected{{7, payload}, {0, payload}, {15, payload}};
    EXPECT_EQ(first.calls, expected);
    EXPECT_EQ(second.calls, expected);
    // The framework's own FeatureReport has no subscribers here.
    EXPECT_EQ(labels->labels(), std::vector<std::string>(6, label));
}

TEST(TestFeatureTwins, EveryEventReachesEverySubscriberUndecoded) {
    expect_every_event_passed_on<Feature1800GenericTest, IIFeature1800GenericTest::GenericResponse>(
        0x1800, "Feature1800GenericTest::GenericResponse::onTestResponse");
    expect_every_event_passed_on<Feature1801ManufacturingMode,
                                 IIFeature1801ManufacturingMode::GenericResponse>(
        0x1801, "Feature1801ManufacturingMode::GenericResponse::onTestResponse");
}

// ---- 0x1890 ----

using Rf = Feature1890RfTest;

// Integers go out big-endian at their field width. In function 0, 258 is the 4-byte value 00 00 01
// 02 and 0x0809 takes two bytes. Function 2 accepts selector 17, cuts 0x1ABCD to AB CD and 0x105
// to 05. -1 goes out as FF FF FF FF, and selector 15 with 0xFFFF passes.
TEST(RfTestFeature, RequestFrames) {
    int result = 0;
    struct Case {
        const char* operation;
        std::function<bool(Rf&)> call;
        Bytes frame;
    } cases[] = {
        {"RfTestFunction0(258, 5, 10, 0, 6, 7, 0x0809, 11, 12)",
         [&](Rf& r) { return r.RfTestFunction0(258, 5, 10, 0, 6, 7, 0x0809, 11, 12, &result); },
         request_frame(
             kIndex, 0,
             {0x00, 0x00, 0x01, 0x02, 0x05, 0x0A, 0x00, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x0C})},
        {"RfTestFunction1(78, 0, 0x0102, 3, 4)",
         [](Rf& r) { return r.RfTestFunction1(78, 0, 0x0102, 3, 4); },
         request_frame(kIndex, 1, {0x4E, 0x00, 0x01, 0x02, 0x03, 0x04})},
        {"RfTestFunction2(1, 17, 0x1ABCD, 0x105, 6): selector 17 goes, low bytes only",
         [](Rf& r) { return r.RfTestFunction2(1, 17, 0x1ABCD, 0x105, 6); },
         request_frame(kIndex, 2, {0x01, 0x11, 0xAB, 0xCD, 0x05, 0x06})},
        {"RfTestFunction3(10, 20, 2, 3, 4, 5, 0x0607)",
         [](Rf& r) { return r.RfTestFunction3(10, 20, 2, 3, 4, 5, 0x0607); },
         request_frame(kIndex, 3, {0x0A, 0x14, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07})},
        {"RfTestFunction4(78, 0, 15, 1, 2, 3, 0xFFFF)",
         [](Rf& r) { return r.RfTestFunction4(78, 0, 15, 1, 2, 3, 0xFFFF); },
         request_frame(kIndex, 4, {0x4E, 0x00, 0x0F, 0x01, 0x02, 0x03, 0xFF, 0xFF})},
        {"RfTestFunction5(-1, 1, 2, 3, 4, 5, 0x0607, 8, 9)",
         [](Rf& r) { return r.RfTestFunction5(-1, 1, 2, 3, 4, 5, 0x0607, 8, 9); },
         request_frame(
             kIndex, 5,
             {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09})},
        {"RfTestFunction6(0x01020304, 5, 6, 7, 8, 0x090A, 11)",
         [](Rf& r) { return r.RfTestFunction6(0x01020304, 5, 6, 7, 8, 0x090A, 11); },
         request_frame(kIndex, 6,
                       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B})},
        {"RfTestFunction7(0, 0, 0, 0, 0)", [](Rf& r) { return r.RfTestFunction7(0, 0, 0, 0, 0); },
         request_frame(kIndex, 7, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        On<Rf> f(0x1890);
        // Every call gets the reply 12 34; function 0 reads it into result as 0x1234, checked
        // after the loop.
        f.device->script(FakeOutcome::payload({0x12, 0x34}));
        EXPECT_TRUE(c.call(*f.feature));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        // Each call asks for the device configuration once before sending its frame.
        EXPECT_EQ(f.device->set_configured_calls().size(), 1u) << "configured first";
    }
    EXPECT_EQ(result, 0x1234);
}

// A channel above 78 or a selector of 16 or more is refused before configuring or sending, and the
// last error is left unchanged. -1 counts as above 78, so the channel is compared as unsigned.
TEST(RfTestFeature, RefusedChannelsAndSelectorsSendNothing) {
    struct Case {
        const char* what;
        std::function<bool(Rf&)> call;
    } cases[] = {
        {"function 1, channel 79", [](Rf& r) { return r.RfTestFunction1(79, 0, 0, 0, 0); }},
        {"function 1, selector 16", [](Rf& r) { return r.RfTestFunction1(0, 16, 0, 0, 0); }},
        {"function 1, channel -1 (above 78 unsigned)",
         [](Rf& r) { return r.RfTestFunction1(-1, 0, 0, 0, 0); }},
        {"function 2, channel 79", [](Rf& r) { return r.RfTestFunction2(79, 0, 0, 0, 0); }},
        {"function 7, selector 16", [](Rf& r) { return r.RfTestFunction7(0, 16, 0, 0, 0); }},
        {"function 3, second channel 79",
         [](Rf& r) { return r.RfTestFunction3(10, 79, 0, 0, 0, 0, 0); }},
        {"function 4, first channel 79",
         [](Rf& r) { return r.RfTestFunction4(79, 10, 0, 0, 0, 0, 0); }},
        {"function 4, selector 16", [](Rf& r) { return r.RfTestFunction4(1, 1, 16, 0, 0, 0, 0); }},
        {"function 0, channel (third argument) 79",
         [](Rf& r) {
             int result = 0;
             return r.RfTestFunction0(0, 0, 79, 0, 0, 0, 0, 0, 0, &result);
         }},
        {"function 5, selector (fourth argument) 16",
         [](Rf& r) { return r.RfTestFunction5(0, 0, 0, 16, 0, 0, 0, 0, 0); }},
        {"function 6, channel 200", [](Rf& r) { return r.RfTestFunction6(0, 0, 200, 0, 0, 0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        On<Rf> f(0x1890);
        // The error is set before the call so that the checks below can show a refused call left
        // it in place.
        set_last_error(ErrorCode::NoMoreItems, "before", 3);
        EXPECT_FALSE(c.call(*f.feature));
        EXPECT_TRUE(f.device->frames().empty());
        EXPECT_TRUE(f.device->set_configured_calls().empty());
        const auto status = last_error_status();
        EXPECT_EQ(status.code, ErrorCode::NoMoreItems);
        // The sys value set before the call survives as well.
        EXPECT_EQ(status.sys, 3u);
    }
}

TEST(RfTestFeature, NothingIsSentToADeviceThatCannotBeConfigured) {
    On<Rf> f(0x1890);
    // The device now reports that configuration fails.
    f.device->set_configured_result(false);
    f.device->set_configuration_handling(false);
    // A call that fails at the configuration step returns false before any frame is sent.
    EXPECT_FALSE(f.feature->RfTestFunction1(1, 1, 1, 1, 1));
    EXPECT_TRUE(f.device->frames().empty());
}

TEST(RfTestFeature, RequestFailuresPassThrough) {
    On<Rf> f(0x1890);
    int result = 0;
    // Functions 0, 1, 3 and 6 return the request's failure, with each call paired with the
    // function number its frame uses.
    expect_request_failures(
        f.device, kIndex,
        {
            {"RfTestFunction0", 0,
             [&] { return f.feature->RfTestFunction0(0, 0, 0, 0, 0, 0, 0, 0, 0, &result); }},
            {"RfTestFunction1", 1, [&] { return f.feature->RfTestFunction1(0, 0, 0, 0, 0); }},
            {"RfTestFunction3", 3, [&] { return f.feature->RfTestFunction3(0, 0, 0, 0, 0, 0, 0); }},
            {"RfTestFunction6", 6, [&] { return f.feature->RfTestFunction6(0, 0, 0, 0, 0, 0, 0); }},
        });
}

} // namespace
} // namespace ffbtest::features
