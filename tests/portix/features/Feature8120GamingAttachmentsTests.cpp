// Gaming attachments (0x8120): attachment lists, the cache of supported
// attachments with which SetAttachments checks its ids, events, and the
// cache filled once while notifications arrive on another thread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/gaming_audio/Feature8120GamingAttachments.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Attachments = IIFeature8120GamingAttachments;
using Ids = std::vector<Attachments::AttachmentId>;

// Feature index the fixture's feature is created at; request_frame and inject_notification take it
// too, so expected frames and injected notifications address this feature.
constexpr std::uint8_t kIndex = 21;

// Builds an attachment id list from int literals so expectations read as ids({1, 4, 7}); each
// value is cast, not range-checked.
Ids ids(std::initializer_list<int> values) {
    Ids out;
    for (const int v : values) {
        out.push_back(static_cast<Attachments::AttachmentId>(v));
    }
    return out;
}

// A fresh fake device and feature per instance, so the supported-attachments cache starts empty in
// every test and in every table case that builds one.
struct Fixture {
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<Feature8120GamingAttachments> feature =
        device->make<Feature8120GamingAttachments>(0x8120, kIndex);
};

// Each case queues its replies in order, makes one call, then checks both the exact frames sent
// and each request's cache mode: only the supported-list fetch (function 0) goes out with cache
// mode 1, every other request with 0.
TEST(GamingAttachmentsFeature, RequestFrames) {
    struct Case {
        const char* what;
        std::function<bool(Feature8120GamingAttachments&)> call;
        std::vector<Bytes> replies;
        std::vector<Bytes> frames;
        std::vector<int> cache_modes;
    } cases[] = {
        {"GetSupportedAttachments",
         [](auto& f) {
             // The reply {3, 1, 4, 7} is a count byte followed by that many ids.
             return f.GetSupportedAttachments() == ids({1, 4, 7});
         },
         {{3, 1, 4, 7}},
         {request_frame(kIndex, 0)},
         {1}},
        {"GetAttachments",
         [](auto& f) { return f.GetAttachments() == ids({4}); },
         {{1, 4}},
         {request_frame(kIndex, 1)},
         {0}},
        {"SetAttachments(4, 1) asks for the supported ones first",
         [](auto& f) {
             // 4 and 1 are both in the fetched {1, 4, 7}, so the fetch is followed by a set with
             // count 2 and the ids in the caller's order, 0x04 then 0x01, not sorted.
             return f.SetAttachments(ids({4, 1}));
         },
         {{3, 1, 4, 7}, {}},
         {request_frame(kIndex, 0), request_frame(kIndex, 2, {0x02, 0x04, 0x01})},
         {1, 0}},
        {"SetAttachments(empty) consults nothing",
         [](auto& f) { return f.SetAttachments({}); },
         {{}},
         {request_frame(kIndex, 2, {0x00})},
         {0}},
        {"SetAttachments(fifteen ids)",
         [](auto& f) { return f.SetAttachments(Ids(15, Attachments::AttachmentId{7})); },
         {{3, 1, 4, 7}, {}},
         {request_frame(kIndex, 0),
          request_frame(kIndex, 2, {15, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7})},
         {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // One queued payload answers each request in turn, so a case lists one reply per expected
        // frame.
        f.device->script_payloads(c.replies);
        EXPECT_TRUE(c.call(*f.feature));
        EXPECT_EQ(f.device->frames(), c.frames);
        std::vector<int> modes;
        // Cache modes are read per request in send order, to line up with cache_modes.
        for (const auto& r : f.device->requests()) {
            modes.push_back(r.cache_mode);
        }
        EXPECT_EQ(modes, c.cache_modes);
    }
}

// An answer is a count byte and then the ids: padding past the count is ignored and duplicates
// stay. A count larger than the ids actually delivered empties the list and sets
// CommandResponseTooShort. A long report holds at most 15 ids, so 0x20 and 0xFF fail; exact_reply
// delivers no padding, so count 3 over two ids fails while count 2 over the same two passes.
TEST(GamingAttachmentsFeature, DecodesAttachmentLists) {
    struct Case {
        const char* what;
        FakeOutcome reply;
        Ids list;
        ErrorCode error;
    } cases[] = {
        {"three ids, padded", FakeOutcome::payload({3, 1, 4, 7}), ids({1, 4, 7}),
         ErrorCode::Success},
        {"duplicates kept", FakeOutcome::payload({3, 2, 2, 9}), ids({2, 2, 9}), ErrorCode::Success},
        {"none", FakeOutcome::payload({0, 5}), {}, ErrorCode::Success},
        {"fifteen ids fill a long report",
         FakeOutcome::payload({15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
         ids({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), ErrorCode::Success},
        {"count 0x20 in a long report",
         FakeOutcome::payload({0x20, 1, 2}),
         {},
         ErrorCode::CommandResponseTooShort},
        {"count 255", FakeOutcome::payload({0xFF}), {}, ErrorCode::CommandResponseTooShort},
        {"count 3 with two ids behind it",
         exact_reply({3, 1, 2}),
         {},
         ErrorCode::CommandResponseTooShort},
        {"count 2 with two ids behind it", exact_reply({2, 1, 2}), ids({1, 2}), ErrorCode::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script(c.reply);
        EXPECT_EQ(f.feature->GetAttachments(), c.list);
        // Checked on success too: a decoded list leaves the last error at Success.
        EXPECT_EQ(last_error_status().code, c.error);
    }
}

TEST(GamingAttachmentsFeature, TheSupportedListIsAskedForOnceAndChecksEveryId) {
    Fixture f;
    f.device->script_payloads({{3, 1, 4, 7}});
    EXPECT_EQ(f.feature->GetSupportedAttachments(), ids({1, 4, 7}));
    EXPECT_EQ(f.feature->GetSupportedAttachments(), ids({1, 4, 7}));
    // The second call is answered from the cache, so the single fetch is still the only frame.
    EXPECT_EQ(f.device->frames().size(), 1u) << "the second call answers from the cache";

    // Primed with Failure: refusing id 9, absent from {1, 4, 7}, must not report Success and must
    // send nothing, so the frame count stays at the one fetch.
    set_last_error_code(ErrorCode::Failure);
    EXPECT_FALSE(f.feature->SetAttachments(ids({4, 9})));
    EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
    EXPECT_EQ(f.device->frames().size(), 1u);

    f.device->script_payloads({{}});
    // Both ids are supported and the list is already cached, so only the function 2 frame goes
    // out, carrying 0x07 then 0x01 as given.
    EXPECT_TRUE(f.feature->SetAttachments(ids({7, 1})));
    ASSERT_FALSE(f.device->frames().empty());
    EXPECT_EQ(f.device->frames().back(), request_frame(kIndex, 2, {0x02, 0x07, 0x01}));
}

// A fetch that fails is not cached: SetAttachments fetches again (frame 2) and, still without a
// list, refuses without sending function 2. A fetch whose count 0x20 overruns the report instead
// caches an empty list; later calls send nothing, so frames stay at 3, and every id is refused.
TEST(GamingAttachmentsFeature, AFailedFetchIsAskedAgainButAShortListIsKept) {
    Fixture f;
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_TRUE(f.feature->GetSupportedAttachments().empty());
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20NotAllowed);
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(f.feature->SetAttachments(ids({1}))) << "still absent: nothing to check with";
    EXPECT_EQ(f.device->frames().size(), 2u) << "no function 2";

    f.device->script_payloads({{0x20, 1}});
    EXPECT_TRUE(f.feature->GetSupportedAttachments().empty());
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_TRUE(f.feature->GetSupportedAttachments().empty());
    EXPECT_FALSE(f.feature->SetAttachments(ids({1})));
    EXPECT_EQ(f.device->frames().size(), 3u) << "the empty list is cached";
    f.device->script_payloads({{}});
    // An empty set needs no check against the list, so it still succeeds while the cached list is
    // empty.
    EXPECT_TRUE(f.feature->SetAttachments({}));
}

// A request carries at most 15 ids; 16 is the first count over, and 256 and 300 would wrap to 0
// and 44 if the count were cut to a byte. The reply makes 7 supported, so only the count can cause
// the refusal. The frame loop allows the function 0 fetch but no function 2.
TEST(GamingAttachmentsFeature, MoreIdsThanARequestCarriesAreRefused) {
    for (const std::size_t n : {std::size_t{16}, std::size_t{256}, std::size_t{300}}) {
        SCOPED_TRACE(n);
        Fixture f;
        f.device->script_payloads({{1, 7}});
        set_last_error_code(ErrorCode::Failure);
        EXPECT_FALSE(f.feature->SetAttachments(Ids(n, Attachments::AttachmentId{7})));
        for (const auto& frame : f.device->frames()) {
            // The function number is the high nibble of the fourth frame byte.
            EXPECT_NE(frame.at(3) >> 4, 2) << "nothing sent with function 2";
        }
    }
}

// Records each attachment-change event; the mutex is needed because the concurrency test delivers
// events on its notifier thread while the test thread reads them.
struct Probe : EventProbe<Attachments::Report> {
    std::mutex calls_mutex; // guards calls
    std::vector<Ids> calls;
    void onAttachmentChanged(const Ids& list) override {
        std::lock_guard lock(calls_mutex);
        calls.push_back(list);
    }
    // Returns a copy taken under the lock.
    std::vector<Ids> taken() {
        std::lock_guard lock(calls_mutex);
        return calls;
    }
};

// Five reports reach the feature: three through the device (two on event 0, one on event 1) and
// two dispatched straight to it. Only three events are recorded, the first with 5 and 6 and the
// other two empty, so none carries the 5 sent on event 1.
TEST(GamingAttachmentsFeature, Events) {
    Fixture f;
    Probe probe;
    probe.attach(f.feature);
    f.device->inject_notification(kIndex, 0, {0x02, 0x05, 0x06});
    f.device->inject_notification(kIndex, 0, {0x00});
    f.device->inject_notification(kIndex, 1, {0x01, 0x05});
    f.feature->dispatch_report(0, {});
    // Reset first, so the check below shows that the count 4 with one id behind it set
    // CommandResponseTooShort itself.
    set_last_error_code(ErrorCode::Success);
    f.feature->dispatch_report(0, {0x04, 0x01});
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(probe.taken(), (std::vector<Ids>{ids({5, 6}), {}, {}}));
    // One label per recorded event, all naming the Report handler.
    EXPECT_EQ(
        probe.labels->labels(),
        std::vector<std::string>(3, "Feature8120GamingAttachments::Report::onAttachmentChanged"));
}

// The first fetch is held at the device while 50 notifications and a SetAttachments call arrive.
// All 50 events must be delivered while the fetch is still pending. The second caller must not
// send a fetch of its own: once the held fetch returns {1, 4}, it checks id 4 against that list
// and sends only the set.
TEST(GamingAttachmentsFeature, TheCacheIsFilledOnceWhileNotificationsArrive) {
    Fixture f;
    Probe probe;
    probe.attach(f.feature);
    f.device->script(FakeOutcome::hold());
    auto first = call_in_background("the first GetSupportedAttachments",
                                    [&] { return f.feature->GetSupportedAttachments(); });
    // Waits until the fetch is really pending, so the notifier and the second caller overlap it.
    ASSERT_TRUE(f.device->wait_held()) << "the first fetch never reached the device";

    // A notification and a second caller arrive while the first fetch waits.
    BoundedThread notifier(
        [&] {
            for (int i = 0; i < 50; ++i) {
                f.device->inject_notification(kIndex, 0, {0x01, 0x04});
            }
        },
        "the notifier");
    auto second =
        call_in_background("SetAttachments", [&] { return f.feature->SetAttachments(ids({4})); });
    notifier.join();
    EXPECT_EQ(probe.taken().size(), 50u);

    // Queued before the release, so the set request that follows the released fetch already has
    // its answer.
    f.device->script_payloads({{}});
    f.device->release_held(FakeOutcome::payload({2, 1, 4}));
    EXPECT_EQ(first.get(), ids({1, 4}));
    EXPECT_TRUE(second.get());
    const auto frames = f.device->frames();
    ASSERT_EQ(frames.size(), 2u) << "one fetch, then the set";
    EXPECT_EQ(frames[0], request_frame(kIndex, 0));
    EXPECT_EQ(frames[1], request_frame(kIndex, 2, {0x01, 0x04}));
}

// Each entry gives an operation, its function number and a call that returns true only on success;
// for the two getters, success means a non-empty list.
TEST(GamingAttachmentsFeature, RequestFailuresPassThrough) {
    Fixture f;
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetSupportedAttachments", 0,
             [&] { return !f.feature->GetSupportedAttachments().empty(); }},
            {"GetAttachments", 1, [&] { return !f.feature->GetAttachments().empty(); }},
            {"SetAttachments", 2, [&] { return f.feature->SetAttachments({}); }},
        });
}

} // namespace
} // namespace ffbtest::features
