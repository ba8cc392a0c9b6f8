// Firmware-update control, its four forms (0x00C0 to 0x00C3): state requests,
// mode requests closed by the guard signature, waiting for their reply or not,
// and the echo and time-out events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/device_info/Feature00c0DFUControl.hpp"
#include "features/device_info/Feature00c1DFUControl.hpp"
#include "features/device_info/Feature00c2DFUControl.hpp"
#include "features/device_info/Feature00c3DFUControl.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Index shared by every fixture and expected frame in these tests.
constexpr std::uint8_t kIndex = 0x0D;
// The guard signature: "NRV".
constexpr std::uint8_t G0 = 0x4E, G1 = 0x52, G2 = 0x56;

template <class F>
struct Fixture {
    // The feature initializer uses device, which must already be built. Declaring device before
    // feature guarantees that order.
    explicit Fixture(int id) : feature(device->make<F>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<F> feature;
};

// Whether each request went out without waiting for a reply.
template <class F>
std::vector<bool> unanswered(const Fixture<F>& f) {
    // One entry per recorded request, in sending order: true when it was sent without waiting for
    // a reply.
    std::vector<bool> out;
    for (const auto& r : f.device->requests()) {
        out.push_back(r.via_send_async);
    }
    return out;
}

TEST(DfuControlFeatures, RequestFrames) {
    std::uint32_t state = 0;
    bool enabled = false;
    // The 00C0 frame is written out whole rather than through request_frame. It carries function
    // byte 0x01, then the guard signature directly, with no mode parameters in between.
    expect_frames<Feature00c0DFUControl>(0x00C0, kIndex,
                                         {{"00C0 SetDfuControl: a short frame",
                                           [](auto& f) { return f.SetDfuControl(); },
                                           {{}},
                                           {{0x10, 0xFF, kIndex, 0x01, G0, G1, G2}}}});
    expect_frames<Feature00c1DFUControl>(
        0x00C1, kIndex,
        {
            {"00C1 GetDfuControl",
             [&](auto& f) { return f.GetDfuControl(state); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"00C1 SetDfuControl(1, 2, 3, 4)",
             [](auto& f) { return f.SetDfuControl(1, 2, 3, 4); },
             {{}},
             {request_frame(kIndex, 1, {0x01, 0x02, 0x03, 0x04, G0, G1, G2})}},
        });
    // The 00C2 mode request has no scripted reply, because it is sent without waiting. Its two
    // parameters are followed by two zero bytes before the guard.
    expect_frames<Feature00c2DFUControl>(
        0x00C2, kIndex,
        {
            {"00C2 GetDfuControl",
             [&](auto& f) { return f.GetDfuControl(enabled); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"00C2 SetDfuControl(1, 2)",
             [](auto& f) { return f.SetDfuControl(1, 2); },
             {},
             {request_frame(kIndex, 1, {0x01, 0x02, 0x00, 0x00, G0, G1, G2})}},
        });
    // A fourth byte of 1 marks a device that answers mode requests. Auto then sends its mode
    // request waiting for the reply scripted after this state.
    const Bytes state_answers{0, 0, 0, 1, 0, 0, 0};
    expect_frames<Feature00c3DFUControl>(
        0x00C3, kIndex,
        {
            {"00C3 GetDfuControl",
             [](auto& f) { return f.GetDfuControl(nullptr, nullptr, nullptr, nullptr, nullptr); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"00C3 SetDfuControl(1, 0, wait)",
             [](auto& f) { return f.SetDfuControl(1, 0, true); },
             {{}},
             {request_frame(kIndex, 1, {0x01, 0x00, 0x00, 0x00, G0, G1, G2})}},
            {"00C3 SetDfuControl(1, 0, no wait)",
             [](auto& f) { return f.SetDfuControl(1, 0, false); },
             {},
             {request_frame(kIndex, 1, {0x01, 0x00, 0x00, 0x00, G0, G1, G2})}},
            {"00C3 SetDfuControlAuto(0, 5): no state request",
             [](auto& f) { return f.SetDfuControlAuto(0, 5); },
             {{}},
             {request_frame(kIndex, 1, {0x00, 0x05, 0x00, 0x00, G0, G1, G2})}},
            {"00C3 SetDfuControlAuto(1, 5): the state first",
             [](auto& f) { return f.SetDfuControlAuto(1, 5); },
             {state_answers, {}},
             {request_frame(kIndex, 0),
              request_frame(kIndex, 1, {0x01, 0x05, 0x00, 0x00, G0, G1, G2})}},
        });
}

TEST(DfuControlFeatures, ModeRequestsWaitAsTheDeviceAnswers) {
    struct Case {
        const char* what;
        std::function<bool(IFeature00c3DFUControl&)> call;
        std::vector<Bytes> replies;
        std::vector<bool> unanswered;
    } cases[] = {
        {"wait", [](auto& f) { return f.SetDfuControl(1, 0, true); }, {{}}, {false}},
        {"no wait", [](auto& f) { return f.SetDfuControl(1, 0, false); }, {}, {true}},
        {"auto, leaving the mode",
         [](auto& f) { return f.SetDfuControlAuto(0, 5); },
         {{}},
         {false}},
        {"auto, a device that answers mode requests",
         [](auto& f) { return f.SetDfuControlAuto(1, 5); },
         {{0, 0, 0, 1, 0, 0, 0}, {}},
         {false, false}},
        {"auto, a device that does not",
         [](auto& f) { return f.SetDfuControlAuto(1, 5); },
         {{0, 0, 0, 0, 0, 0, 0}},
         {false, true}},
    };
    // Auto with a first argument of 0 skips the state request and waits. With 1, the state's
    // fourth byte decides: 1 leads to two waited requests, 0 sends the mode request unanswered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Feature00c3DFUControl> f(0x00C3);
        f.device->script_payloads(c.replies);
        EXPECT_TRUE(c.call(*f.feature));
        EXPECT_EQ(unanswered(f), c.unanswered);
    }
    Fixture<Feature00c2DFUControl> c2(0x00C2);
    EXPECT_TRUE(c2.feature->SetDfuControl(1, 2));
    // No reply is scripted, so this call succeeds only if it does not wait for one.
    EXPECT_EQ(unanswered(c2), std::vector<bool>{true}) << "00C2 never waits";
}

TEST(DfuControlFeatures, DecodesState) {
    Fixture<Feature00c1DFUControl> c1(0x00C1);
    c1.device->script(exact_reply({0x07, 0x09, 0x00}));
    std::uint32_t state = 0;
    // Of the reply 07 09 00, only the 0x09 shows in the expected state.
    ASSERT_TRUE(c1.feature->GetDfuControl(state));
    EXPECT_EQ(state, 9u);

    Fixture<Feature00c2DFUControl> c2(0x00C2);
    c2.device->script(exact_reply({0x00, 0x00, 0x03}));
    c2.device->script(exact_reply({0xFF, 0xFF, 0xFE}));
    bool enabled = false;
    // Both expectations match the lowest bit of the third byte: 0x03 has it set and 0xFE has it
    // clear.
    ASSERT_TRUE(c2.feature->GetDfuControl(enabled));
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(c2.feature->GetDfuControl(enabled));
    EXPECT_FALSE(enabled);

    Fixture<Feature00c3DFUControl> c3(0x00C3);
    c3.device->script(exact_reply({0x03, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    bool on = false;
    std::uint8_t s1 = 0, s2 = 0, s3 = 0;
    std::vector<Byte> rest(10, 0xEE);
    // Byte 0 (0x03) makes on true. Bytes 1 to 3 fill the three single outputs, and bytes 4 to 6
    // replace rest, which shrinks from ten elements to three.
    ASSERT_TRUE(c3.feature->GetDfuControl(&on, &s1, &s2, &s3, &rest));
    EXPECT_TRUE(on);
    EXPECT_EQ((std::vector<int>{s1, s2, s3}), (std::vector<int>{0x11, 0x22, 0x33}));
    EXPECT_EQ(rest, (Bytes{0x44, 0x55, 0x66})) << "exactly three elements";
}

TEST(DfuControlFeatures, ShortStateReplies) {
    Fixture<Feature00c3DFUControl> c3(0x00C3);
    c3.device->script(exact_reply({0x03, 0x11, 0x22, 0x33, 0x44, 0x55}));
    bool on = false;
    std::vector<Byte> rest{1};
    // The state needs seven bytes, so a six-byte reply fails, and rest keeps its one element.
    EXPECT_FALSE(c3.feature->GetDfuControl(&on, nullptr, nullptr, nullptr, &rest));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(rest, Bytes{1});
    // Without the state, auto cannot tell how to send: nothing is sent.
    c3.device->script(exact_reply({0x03, 0x11, 0x22}));
    EXPECT_FALSE(c3.feature->SetDfuControlAuto(1, 0));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    // Two frames in total: one state request from each call. The failed state read stops auto
    // before any mode request.
    EXPECT_EQ(c3.device->frames().size(), 2u);
}

TEST(DfuControlFeatures, FailuresOfTheLaterFormsReadFailure) {
    // Each failure is scripted for function 0 and again for function 1. Whatever the specific
    // error, these forms report only the generic Failure.
    for (const auto& failure : request_failures()) {
        SCOPED_TRACE(failure.what);
        Fixture<Feature00c2DFUControl> c2(0x00C2);
        Fixture<Feature00c3DFUControl> c3(0x00C3);
        c2.device->script(failure.reply(kIndex, 0));
        c3.device->script(failure.reply(kIndex, 0));
        c3.device->script(failure.reply(kIndex, 1));
        bool enabled = false;
        EXPECT_FALSE(c2.feature->GetDfuControl(enabled));
        EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
        EXPECT_FALSE(c3.feature->GetDfuControl(nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
        EXPECT_FALSE(c3.feature->SetDfuControl(1, 0, true));
        EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
    }
    // A device that is gone: the unanswered requests fail too.
    Fixture<Feature00c2DFUControl> c2(0x00C2);
    Fixture<Feature00c3DFUControl> c3(0x00C3);
    // Closing the devices makes even requests that do not wait for a reply fail, again reported as
    // Failure.
    c2.device->close();
    c3.device->close();
    EXPECT_FALSE(c2.feature->SetDfuControl(1, 0));
    EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
    EXPECT_FALSE(c3.feature->SetDfuControl(1, 0, false));
    EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
}

TEST(DfuControlFeatures, FailuresOfTheFirstFormsPassThrough) {
    Fixture<Feature00c0DFUControl> c0(0x00C0);
    // Unlike 00C2 and 00C3, the first two forms keep the specific error of each failed request.
    expect_request_failures(c0.device, kIndex, {{"00C0 SetDfuControl", 0, [&] {
                                                     return c0.feature->SetDfuControl();
                                                 }}});
    Fixture<Feature00c1DFUControl> c1(0x00C1);
    std::uint32_t state = 0;
    expect_request_failures(
        c1.device, kIndex,
        {
            {"00C1 GetDfuControl", 0, [&] { return c1.feature->GetDfuControl(state); }},
            {"00C1 SetDfuControl", 1, [&] { return c1.feature->SetDfuControl(1, 2, 3, 4); }},
        });
}

TEST(DfuControlFeatures, SettingsEchoOfTheFirstForm) {
    struct Probe : EventProbe<IIFeature00c0DFUControl::ConfigReport> {
        std::vector<std::pair<unsigned, unsigned short>> calls;
        void onCookieSet(unsigned int id, unsigned short cookie) override {
            calls.emplace_back(id, cookie);
        }
    };
    Fixture<Feature00c0DFUControl> f(0x00C0);
    Probe probe;
    probe.attach(f.feature);
    // Only the response to function 1 reaches onCookieSet, as id 3 and cookie 0x1234 read
    // big-endian; the one to function 0 does not. The single label confirms that exactly one event
    // fired.
    f.device->inject_unexpected_response(kIndex, 1, 3, {0x12, 0x34});
    f.device->inject_unexpected_response(kIndex, 0, 3, {0x12, 0x34});
    // An echo too short to carry its value.
    f.feature->dispatch_unexpected_response(1, 4, {0x12});
    EXPECT_EQ(probe.calls, (std::vector<std::pair<unsigned, unsigned short>>{{3, 0x1234}}));
    EXPECT_EQ(probe.labels->labels(),
              std::vector<std::string>{"IFeature00c0DFUControl::ConfigReport::onCookieSet"});
}

TEST(DfuControlFeatures, TimeoutEventOfTheFullestForm) {
    struct Probe : EventProbe<IIFeature00c3DFUControl::Events> {
        int timeouts = 0;
        void onDfuTimeoutEvent() override { ++timeouts; }
    };
    Fixture<Feature00c3DFUControl> f(0x00C3);
    Probe probe;
    probe.attach(f.feature);
    // Only the notification to function 2 counts as a time-out; the one to function 0 must not
    // call the probe.
    f.device->inject_notification(kIndex, 0, {});
    f.device->inject_notification(kIndex, 2, {});
    EXPECT_EQ(probe.timeouts, 1);
    EXPECT_EQ(probe.labels->labels(),
              std::vector<std::string>{"Feature00c3DFUControl::Events::onDfuTimeoutEvent"});
}

} // namespace
} // namespace ffbtest::features
