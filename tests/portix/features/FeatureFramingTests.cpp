// Request framing of the feature base and the checks it makes on replies.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"
#include "features/framework/Feature.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FeatureTestDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Builds a plain Feature with id 0x1234 at the given index; kind picks the protocol framing the
// tests compare.
std::shared_ptr<Feature> make_feature(const std::shared_ptr<FakeDevice>& device, int index,
                                      int kind) {
    return std::make_shared<Feature>(0x1234, index, device, kind);
}

// One framing case: the protocol kind, the request's function, software id and parameters, and
// what must reach the device.
struct FrameCase {
    const char* what;
    int kind;
    int function;
    int software_id;
    Bytes params;
    Bytes frame;      // as handed to request_async by send_async
    unsigned options; // as handed to request_async (caller gave 0)
};

TEST(FeatureFraming, SendAsyncBuildsTheFrameOfTheProtocolKind) {
    // A frame reads report id, 0xFF, feature index, a byte with the function in the high nibble
    // and the software id in the low one, then the parameters. Function 1 with id 1 gives 0x11,
    // and 15 with 15 gives 0xFF. Report 0x10 takes up to three parameters; four or more move the
    // frame to 0x11.
    const FrameCase cases[] = {
        {"kind 3, three parameters fit the short report",
         3,
         1,
         1,
         {0xA1, 0xA2, 0xA3},
         {0x10, 0xFF, 0x05, 0x11, 0xA1, 0xA2, 0xA3},
         0},
        {"kind 3, four parameters need the long report",
         3,
         1,
         1,
         {0xA1, 0xA2, 0xA3, 0xA4},
         {0x11, 0xFF, 0x05, 0x11, 0xA1, 0xA2, 0xA3, 0xA4},
         0},
        {"kind 4, no parameters", 4, 0, 2, {}, {0x10, 0xFF, 0x05, 0x02}, 0},
        {"function and software id share byte 3", 3, 15, 15, {}, {0x10, 0xFF, 0x05, 0xFF}, 0},
        {"kind 5 uses report 0x13 and the fragmented transfer",
         5,
         1,
         3,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {0x13, 0xFF, 0x05, 0x13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        device->set_software_id(c.software_id);
        // The scripted reply only lets the request complete; the future is dropped and its result
        // is never checked.
        device->script(FakeOutcome::frame({0x10, 0xFF, 0x05, 0x11, 0, 0, 0}));
        auto feature = make_feature(device, 5, c.kind);
        // The third argument, 1, is the cache mode the request must carry; priority and options
        // are passed as 0.
        feature->send_async(c.function, c.params, 1, RequestCheck{}, {}, 0, 0).ignore();
        ASSERT_EQ(device->requests().size(), 1u);
        EXPECT_EQ(device->requests()[0].frame, c.frame);
        // Kind 5 turns the caller's options 0 into 8 and uses report 0x13; kinds 3 and 4 pass the
        // 0 on.
        EXPECT_EQ(device->requests()[0].options, c.options);
        EXPECT_EQ(device->requests()[0].cache_mode, 1);
    }
}

// Every argument must reach the device request as given: cache mode 0, match positions {0, 2}, a
// check, priority 7 and options 2.
TEST(FeatureFraming, SendAsyncHandsOnCacheModeMatchPositionsCheckPriorityAndOptions) {
    auto device = make_device();
    device->script(FakeOutcome::frame({0x10, 0xFF, 0x02, 0x21, 0, 0, 0}));
    auto feature = make_feature(device, 2, 3);
    feature
        ->send_async(
            2, {0x01}, 0, [](const Bytes&, const Bytes&) { return true; }, {0, 2}, 7, 2)
        .ignore();
    ASSERT_EQ(device->requests().size(), 1u);
    const auto r = device->requests().at(0);
    EXPECT_EQ(r.cache_mode, 0);
    EXPECT_EQ(r.match_positions, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_TRUE(r.has_check);
    EXPECT_EQ(r.priority, 7);
    EXPECT_EQ(r.options, 2u);
}

// build_request and send_no_response_async pick 0x10 or 0x11 by parameter count even for kind 5,
// never 0x13. Ten parameters give 0x11 and one gives 0x10; 0x34 is function 3 with software id 4.
TEST(FeatureFraming, BuildRequestAndSendNoResponseIgnoreTheVlpReportId) {
    auto device = make_device();
    device->set_software_id(4);
    auto feature = make_feature(device, 9, 5);
    const Bytes params{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Bytes expected{0x11, 0xFF, 0x09, 0x34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

    // out starts as twenty 0xEE bytes; the comparison shows it is replaced by exactly the
    // fourteen-byte frame, not overwritten in place.
    Bytes out(20, 0xEE);
    EXPECT_TRUE(feature->build_request(3, params, out));
    EXPECT_EQ(out, expected);

    EXPECT_NO_THROW(get_in_time(feature->send_no_response_async(3, params)));
    const auto sent = device->requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].via_send_async); // not a request waiting for a reply
    EXPECT_EQ(sent[0].frame, expected);

    // Reused, out shrinks to the five-byte short frame.
    EXPECT_TRUE(feature->build_request(3, {0x01}, out));
    EXPECT_EQ(out, (Bytes{0x10, 0xFF, 0x09, 0x34, 0x01}));
}

TEST(FeatureFraming, OperationsOnAGoneDeviceSendNothingAndReportDeviceRemoved) {
    auto device = make_device();
    auto feature = make_feature(device, 3, 3);
    device.reset();

    Bytes response{1, 2};
    // Once the test drops its pointer, device() returns null, so the feature does not keep the
    // device alive. Last error is reset before each call so that each DeviceRemoved comes from
    // that call.
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(feature->send(1, {}, response, 0));
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);

    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(feature->send_matching(1, {}, response, 0, {}));
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);

    Bytes out{0xAA, 0xBB};
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(feature->build_request(1, {}, out));
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);
    // On failure out keeps its old bytes.
    EXPECT_EQ(out, (Bytes{0xAA, 0xBB}));

    // The async send reports the removal only through the exception its future throws.
    EXPECT_THROW(get_in_time(feature->send_async(1, {}, 0, RequestCheck{}, {}, 0, 0)),
                 PortixExceptionDeviceRemoved);

    set_last_error_code(ErrorCode::Success);
    auto none = feature->send_no_response_async(1, {});
    // send_no_response_async sets DeviceRemoved as soon as it is called, and its future throws as
    // well.
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);
    EXPECT_THROW(get_in_time(none), PortixExceptionDeviceRemoved);

    set_last_error_code(ErrorCode::Success);
    // Even the device accessor records DeviceRemoved when it finds no device.
    EXPECT_EQ(feature->device(), nullptr);
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);

    set_last_error_code(ErrorCode::Success);
    // ensure_configured fails the same way without a device.
    EXPECT_FALSE(feature->ensure_configured());
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);
}

// A reply case: the scripted reply, and whether send_matching or send is used. It also holds the
// response's starting size, the expected return, last error code and sys value, and the response
// expected on success.
struct ReplyCase {
    const char* what;
    FakeOutcome reply;
    bool matching; // send_matching instead of send
    std::size_t response_size_before;
    bool ok;
    ErrorCode error;
    std::uint32_t sys;
    Bytes response;
};

TEST(FeatureFraming, SynchronousSendChecksTheReply) {
    // The header a matching answer must repeat: report 0x10, 0xFF, index 4, and 0x21, whose high
    // nibble is the function 2 sent. with appends a payload to it.
    const Bytes header{0x10, 0xFF, 0x04, 0x21};
    auto with = [&](Bytes payload) {
        Bytes f = header;
        f.insert(f.end(), payload.begin(), payload.end());
        return FakeOutcome::frame(f);
    };
    // The result expected in the first case: sixteen bytes, with the three payload bytes in front
    // and zeros behind.
    Bytes sized(16, 0);
    sized[0] = 0xA1;
    sized[1] = 0xA2;
    sized[2] = 0xA3;
    // send keeps a vector that is already longer than the payload at its size and overwrites only
    // the front; send_matching resizes it to the payload. A reply needs at least seven bytes, the
    // header plus three. A different index or function byte is a Failure.
    const ReplyCase cases[] = {
        {"send keeps a pre-sized vector long, zero-filled", with({0xA1, 0xA2, 0xA3}), false, 16,
         true, ErrorCode::Success, 0, sized},
        {"send_matching leaves exactly the payload",
         with({0xA1, 0xA2, 0xA3}),
         true,
         16,
         true,
         ErrorCode::Success,
         0,
         {0xA1, 0xA2, 0xA3}},
        {"a longer payload replaces the contents",
         with({1, 2, 3, 4, 5}),
         false,
         2,
         true,
         ErrorCode::Success,
         0,
         {1, 2, 3, 4, 5}},
        {"six bytes are too short",
         FakeOutcome::frame({0x10, 0xFF, 0x04, 0x21, 0, 0}),
         false,
         0,
         false,
         ErrorCode::CommandResponseTooShort,
         0,
         {}},
        {"an empty reply without an error is too short",
         FakeOutcome::frame({}),
         false,
         0,
         false,
         ErrorCode::CommandResponseTooShort,
         0,
         {}},
        {"another feature index",
         FakeOutcome::frame({0x10, 0xFF, 0x05, 0x21, 0, 0, 0}),
         false,
         0,
         false,
         ErrorCode::Failure,
         0,
         {}},
        {"another function or software id",
         FakeOutcome::frame({0x10, 0xFF, 0x04, 0x22, 0, 0, 0}),
         true,
         0,
         false,
         ErrorCode::Failure,
         0,
         {}},
        {"a failed request keeps its own error",
         FakeOutcome::failure(ErrorCode::NoResponse),
         false,
         0,
         false,
         ErrorCode::NoResponse,
         0,
         {}},
        {"a device error reply keeps the mapped code",
         FakeOutcome::failure(ErrorCode::Vxp20NotAllowed, nullptr, 5),
         true,
         0,
         false,
         ErrorCode::Vxp20NotAllowed,
         5,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        device->script(c.reply);
        auto feature = make_feature(device, 4, 3);
        // response starts zero-filled at the case's size, so the sizing rules above become
        // visible.
        Bytes response(c.response_size_before, 0);
        set_last_error_code(ErrorCode::Success);
        // send_matching is given match positions {0}; send passes none, as the last check
        // confirms.
        const bool ok = c.matching ? feature->send_matching(2, {0x01}, response, 1, {0})
                                   : feature->send(2, {0x01}, response, 1);
        EXPECT_EQ(ok, c.ok);
        const auto error = last_error_status();
        EXPECT_EQ(error.code, c.error);
        EXPECT_EQ(error.sys, c.sys);
        if (c.ok) {
            EXPECT_EQ(response, c.response);
        }
        // Mismatched replies are the only Failure cases, and they carry this detail text.
        if (c.error == ErrorCode::Failure) {
            ASSERT_NE(error.detail, nullptr);
            EXPECT_STREQ(error.detail, "response does not match command");
        }
        ASSERT_EQ(device->requests().size(), 1u);
        // Kind 3 adds no transfer options to a synchronous send.
        EXPECT_EQ(device->requests()[0].options, 0u);
        EXPECT_EQ(device->requests()[0].match_positions,
                  c.matching ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{});
    }
}

// A synchronous kind-5 send also uses report 0x13 and options 8. The payload after the four-byte
// header, {0x07, 0, 0}, fills the empty response.
TEST(FeatureFraming, SynchronousSendOfKindFiveAsksForTheFragmentedTransfer) {
    auto device = make_device();
    device->script(FakeOutcome::frame({0x13, 0xFF, 0x00, 0x21, 0x07, 0, 0}));
    auto feature = make_feature(device, 0, 5);
    Bytes response;
    ASSERT_TRUE(feature->send(2, {}, response, 0));
    const auto requests = device->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].frame, (Bytes{0x13, 0xFF, 0x00, 0x21}));
    EXPECT_EQ(requests[0].options, 8u);
    EXPECT_EQ(response, (Bytes{0x07, 0, 0}));
}

TEST(FeatureFraming, SendAsyncYieldsThePayload) {
    // Unlike send, send_async has no minimum length: a reply that is only the header, or shorter,
    // yields an empty payload rather than an error.
    struct Case {
        const char* what;
        Bytes reply;
        Bytes payload;
    } cases[] = {
        {"exactly the header", {0x10, 0xFF, 0x04, 0x21}, {}},
        {"shorter than the header", {0x10, 0xFF}, {}},
        {"header and payload", {0x10, 0xFF, 0x04, 0x21, 9, 8, 7}, {9, 8, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        device->script(FakeOutcome::frame(c.reply));
        auto feature = make_feature(device, 4, 3);
        EXPECT_EQ(get_in_time(feature->send_async(2, {}, 0, RequestCheck{}, {}, 0, 0)), c.payload);
    }
    auto device = make_device();
    // A failed request surfaces when the future is read: ArbppBusy is thrown as
    // PortixExceptionArbppBusy, here with kind 4.
    device->script(FakeOutcome::failure(ErrorCode::ArbppBusy));
    auto feature = make_feature(device, 4, 4);
    EXPECT_THROW(get_in_time(feature->send_async(2, {}, 0, RequestCheck{}, {}, 0, 0)),
                 PortixExceptionArbppBusy);
}

// ensure_configured asks the device to take the feature on each call until one succeeds. After
// that, configured() holds and no further call reaches the device, until clear_configured drops
// the flag.
TEST(FeatureFraming, EnsureConfiguredAsksTheDeviceOnlyUntilConfigured) {
    auto device = make_device();
    auto feature = make_feature(device, 4, 3);
    // The fake has a configuration once it accepted one.
    device->set_configured_result(false);
    EXPECT_FALSE(feature->ensure_configured());
    EXPECT_FALSE(feature->configured());
    device->set_configured_result(true);
    EXPECT_TRUE(feature->ensure_configured());
    EXPECT_TRUE(feature->configured());
    ASSERT_EQ(device->set_configured_calls().size(), 2u);
    // The device receives the feature itself, through its IFeature interface.
    EXPECT_EQ(device->set_configured_calls()[1].get(), static_cast<IFeature*>(feature.get()));
    EXPECT_TRUE(feature->ensure_configured());
    // Once configured, a third call returns true without asking the device again.
    EXPECT_EQ(device->set_configured_calls().size(), 2u);
    feature->clear_configured();
    EXPECT_FALSE(feature->configured());
}

// Records the hooks the base calls: the report hook with its event index and payload, and a count
// of shutdowns.
class HookedFeature : public Feature {
public:
    using Feature::Feature;
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override {
        hooks.push_back({event_index, payload});
    }
    void onShutdown() override { ++shutdowns; }
    std::vector<std::pair<unsigned, Bytes>> hooks;
    int shutdowns = 0;
};

// Its records are guarded by a mutex because one subscription is delivered through a job_queue.
// Each callback notifies changed so that wait_for can wake.
class CountingSubscriber : public Subscriber<IIFeature::FeatureReport> {
public:
    void onFeatureReport(int event_index, const std::vector<Byte>& payload) override {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back({event_index, payload});
        changed.notify_all();
    }
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override {
        std::lock_guard<std::mutex> lock(mutex);
        unexpected.push_back({function, software_id});
        unexpected_payloads.push_back(payload);
        changed.notify_all();
    }
    void onShutdown() override {
        std::lock_guard<std::mutex> lock(mutex);
        ++shutdowns;
        changed.notify_all();
    }
    // Waits up to ten seconds for done to hold, rechecking at each notification; returns false on
    // timeout.
    bool wait_for(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), done);
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, Bytes>> reports;
    std::vector<std::pair<unsigned, unsigned>> unexpected;
    std::vector<Bytes> unexpected_payloads;
    int shutdowns = 0;
};

TEST(FeatureDispatch, EveryEventReachesEachSubscriberOnceAndTheHookOnce) {
    auto device = make_device();
    auto feature = std::make_shared<HookedFeature>(0x8123, 6, device, 3);
    std::shared_ptr<Producer<IIFeature::FeatureReport>> producer = feature;
    job_queue queue("feature dispatch test", 0, 1, 1);
    CountingSubscriber inline_subscriber;
    CountingSubscriber queued_subscriber;
    // One subscriber is served through immediate_executor and the other through the queue, so both
    // delivery paths are exercised.
    inline_subscriber.subscribe(producer, immediate_executor());
    queued_subscriber.subscribe(producer, queue);

    feature->dispatch_report(2, {0x01, 0x02});
    // The report hook has already run by the time dispatch_report returns.
    EXPECT_EQ(feature->hooks.size(), 1u);
    // Unexpected responses reach the subscribers only; the hook count stays at 1.
    feature->dispatch_unexpected_response(3, 9, {0x07});
    feature->dispatch_shutdown();
    EXPECT_EQ(feature->shutdowns, 1);

    for (auto* s : {&inline_subscriber, &queued_subscriber}) {
        // Shutdown is dispatched last; once it has arrived, the earlier report and unexpected
        // response are expected to be recorded already.
        ASSERT_TRUE(s->wait_for([s] { return s->shutdowns == 1; }));
        std::lock_guard<std::mutex> lock(s->mutex);
        ASSERT_EQ(s->reports.size(), 1u);
        EXPECT_EQ(s->reports[0].first, 2);
        EXPECT_EQ(s->reports[0].second, (Bytes{0x01, 0x02}));
        ASSERT_EQ(s->unexpected.size(), 1u);
        EXPECT_EQ(s->unexpected[0], (std::pair<unsigned, unsigned>{3, 9}));
        EXPECT_EQ(s->unexpected_payloads[0], (Bytes{0x07}));
    }
    // The hook ran once for the report, with event index 2, even though two subscribers are
    // attached.
    ASSERT_EQ(feature->hooks.size(), 1u);
    EXPECT_EQ(feature->hooks[0].first, 2u);
    // Both subscriptions are removed before the subscribers, locals of this test, are destroyed.
    inline_subscriber.unsubscribe(producer);
    queued_subscriber.unsubscribe(producer);
}

} // namespace
} // namespace ffbtest::features
