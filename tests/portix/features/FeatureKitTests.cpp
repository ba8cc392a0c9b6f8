// The feature kit: sized synchronous requests, labelled decoding continuations,
// bounds-checked field access and events to subscribers.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/IExecutor.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/Subscriber.hpp"
#include "core/job_queue.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureKit.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FeatureTestDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// The largest size_t offset. Adding a field width to it wraps around to a small number, so every
// reader and writer given it must return zeros or refuse, and must never reach the payload's first
// bytes.
constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max();

// Builds the fake device's reply as the request's four header bytes followed by the payload. For
// example, reply_frame({1, 2, 3, 4, 5}) is nine bytes, and the synchronous test expects
// kit::request to hand back only those five payload bytes.
Bytes reply_frame(const Bytes& payload) {
    // Feature index 4, function 2, software id 1: the request's header.
    Bytes frame{0x10, 0xFF, 0x04, 0x21};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// Runs every job at once and records its name, as a subscriber's or a
// continuation's executor would see it.
class NamingExecutor : public IExecutor {
public:
    // The label is stored under the lock before the job runs. The job then runs on the posting
    // thread, so its result is ready by the time post returns.
    void post(job j) override {
        {
            std::lock_guard<std::mutex> lock(names_mutex_);
            names_.push_back(j.name());
        }
        j.run();
    }
    // Returns a copy taken under the lock, so the caller compares names without holding the mutex.
    std::vector<std::string> names() {
        std::lock_guard<std::mutex> lock(names_mutex_);
        return names_;
    }

private:
    std::mutex names_mutex_; // guards names_
    std::vector<std::string> names_;
};

// ---- synchronous request ----

TEST(FeatureKit, SynchronousRequestNeedsItsMinimumPayload) {
    // Each case scripts one device reply and a minimum payload length. It then gives the expected
    // outcome: whether a payload comes back, the thread's last error code and system value, and
    // the payload bytes.
    struct Case {
        const char* what;
        FakeOutcome reply;
        std::size_t min_length;
        bool ok;
        ErrorCode error;
        std::uint32_t sys;
        Bytes payload;
    } cases[] = {
        {"exactly the minimum", FakeOutcome::frame(reply_frame({1, 2, 3, 4, 5})), 5, true,
         ErrorCode::Success, 0, Bytes{1, 2, 3, 4, 5}},
        {"one byte short of the minimum", FakeOutcome::frame(reply_frame({1, 2, 3, 4, 5})), 6,
         false, ErrorCode::CommandResponseTooShort, 0, Bytes{}},
        {"a padded report holds 16 payload bytes", FakeOutcome::payload({7}), 16, true,
         ErrorCode::Success, 0, Bytes{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a device error keeps its own code, not the length's", FakeOutcome::device_error(5), 16,
         false, ErrorCode::Vxp20NotAllowed, 5, Bytes{}},
        {"a failed request keeps its own code", FakeOutcome::failure(ErrorCode::NoResponse), 0,
         false, ErrorCode::NoResponse, 0, Bytes{}},
    };
    // A fresh device and feature per case keep requests() down to the single request this case
    // sends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        device->script(c.reply);
        // The 4 is the feature index that reappears as the third byte of the sent frame checked
        // below.
        auto feature = std::make_shared<Feature>(0x1234, 4, device, 3);
        // Seeding a stale error shows that a successful request also overwrites the last error,
        // since the success cases expect Success.
        set_last_error_code(ErrorCode::WrongType); // a stale error from before
        const auto payload = kit::request(*feature, {.function = 2,
                                                     .params = {0xA1, 0xA2},
                                                     .cache_mode = kit::kCacheable,
                                                     .min_length = c.min_length,
                                                     .match = {1}});
        // ASSERT returns from the whole test body, so a mismatch here stops the remaining cases
        // too.
        ASSERT_EQ(payload.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*payload, c.payload);
        }
        // sys carries the device's own error number, 5 in the device-error case, and is 0 in every
        // other case.
        EXPECT_EQ(last_error_status().code, c.error);
        EXPECT_EQ(last_error_status().sys, c.sys);
        // Every case sends exactly one request, the failing ones included, because the length
        // check is made on the reply rather than before sending.
        ASSERT_EQ(device->requests().size(), 1u);
        const auto sent = device->requests()[0];
        // The sent frame is the same four header bytes that reply_frame prepends, followed by the
        // two parameter bytes.
        EXPECT_EQ(sent.frame, (Bytes{0x10, 0xFF, 0x04, 0x21, 0xA1, 0xA2}));
        // kCacheable reaches the device as cache mode 1, and match {1} arrives as the single match
        // position checked next.
        EXPECT_EQ(sent.cache_mode, 1);
        EXPECT_EQ(sent.match_positions, std::vector<std::uint32_t>{1});
    }
}

// kit::output writes through the pointer only when it is non-null, converting the value to the
// pointee's type.
TEST(FeatureKit, OptionalOutputsAreWrittenOnlyWhereGiven) {
    std::uint16_t given = 0;
    kit::output(&given, 0x1234u);
    EXPECT_EQ(given, 0x1234);
    std::uint16_t* none = nullptr;
    // Nothing can be asserted here; the check passes as long as the call does not crash.
    kit::output(none, 0x1234u); // skipped, not dereferenced
    int widened = 0;
    // The source is unsigned, so 0xFE widens to 254 rather than sign-extending to -2.
    kit::output(&widened, std::uint8_t{0xFE});
    EXPECT_EQ(widened, 0xFE);
}

// ---- field readers and writers ----

TEST(FeatureKit, FieldReadersReadInsideThePayloadAndZeroBeyondIt) {
    // Byte i holds i+1, so each expected value shows exactly which offsets were read.
    const Bytes p{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    // Bytes past the end read as zero one by one, so a half-outside field keeps its inside bytes.
    // For example, be16 at offset 5 takes 0x06 as the high byte and 0 as the low byte, giving
    // 0x0600, while le16 there gives 0x0006.
    struct Case {
        const char* what;
        std::uint32_t got;
        std::uint32_t expected;
    } cases[] = {
        {"be16 ending at the last byte", payload::be16(p, 4), 0x0506},
        {"be16 half outside", payload::be16(p, 5), 0x0600},
        {"be16 wholly outside", payload::be16(p, 6), 0},
        {"le16 ending at the last byte", payload::le16(p, 4), 0x0605},
        {"le16 half outside", payload::le16(p, 5), 0x0006},
        {"be32 ending at the last byte", payload::be32(p, 2), 0x03040506},
        {"be32 one byte outside", payload::be32(p, 3), 0x04050600},
        {"le32 ending at the last byte", payload::le32(p, 2), 0x06050403},
        {"le32 one byte outside", payload::le32(p, 3), 0x00060504},
        // An offset at the very end of the address range must not wrap around
        // to the payload's first bytes.
        {"be16 at the largest offset", payload::be16(p, kFar), 0},
        {"le16 at the largest offset", payload::le16(p, kFar), 0},
        {"be32 three bytes before the largest offset", payload::be32(p, kFar - 2), 0},
        {"le32 at the largest offset", payload::le32(p, kFar), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    // slice always returns the requested count. From offset 4 only 0x05 and 0x06 exist, so two
    // zeros pad the result to four bytes.
    EXPECT_EQ(payload::slice(p, 4, 4), (Bytes{0x05, 0x06, 0, 0}));
    // At kFar no byte is inside the payload, so all three are zero and nothing wraps to offsets 0
    // to 2.
    EXPECT_EQ(payload::slice(p, kFar, 3), (Bytes{0, 0, 0}));
}

// Unlike the readers, the writers are all-or-nothing: a field that does not fit leaves every byte
// untouched and reports false.
TEST(FeatureKit, FieldWritersWriteOnlyWholeFieldsInsideTheBlock) {
    struct Case {
        const char* what;
        // Each case uses a captureless lambda converted to a function pointer, fixing the writer
        // and its value while the loop supplies the block and offset.
        bool (*write)(Bytes&, std::size_t);
        std::size_t offset;
        Bytes expected; // the block afterwards; unchanged when the field does not fit
    } cases[] = {
        {"u8 at the last byte", [](Bytes& b, std::size_t o) { return payload::put_u8(b, o, 0xAB); },
         5, Bytes{0, 0, 0, 0, 0, 0xAB}},
        {"u8 past the end", [](Bytes& b, std::size_t o) { return payload::put_u8(b, o, 0xAB); }, 6,
         Bytes(6, 0)},
        {"be16 ending at the last byte",
         [](Bytes& b, std::size_t o) { return payload::put_be16(b, o, 0xABCD); }, 4,
         Bytes{0, 0, 0, 0, 0xAB, 0xCD}},
        {"be16 half outside",
         [](Bytes& b, std::size_t o) { return payload::put_be16(b, o, 0xABCD); }, 5, Bytes(6, 0)},
        {"le16 ending at the last byte",
         [](Bytes& b, std::size_t o) { return payload::put_le16(b, o, 0xABCD); }, 4,
         Bytes{0, 0, 0, 0, 0xCD, 0xAB}},
        {"le16 half outside",
         [](Bytes& b, std::size_t o) { return payload::put_le16(b, o, 0xABCD); }, 5, Bytes(6, 0)},
        {"be32 ending at the last byte",
         [](Bytes& b, std::size_t o) { return payload::put_be32(b, o, 0x01020304); }, 2,
         Bytes{0, 0, 1, 2, 3, 4}},
        {"be32 one byte outside",
         [](Bytes& b, std::size_t o) { return payload::put_be32(b, o, 0x01020304); }, 3,
         Bytes(6, 0)},
        {"le32 ending at the last byte",
         [](Bytes& b, std::size_t o) { return payload::put_le32(b, o, 0x01020304); }, 2,
         Bytes{0, 0, 4, 3, 2, 1}},
        {"le32 one byte outside",
         [](Bytes& b, std::size_t o) { return payload::put_le32(b, o, 0x01020304); }, 3,
         Bytes(6, 0)},
        {"be16 at the largest offset",
         [](Bytes& b, std::size_t o) { return payload::put_be16(b, o, 0xABCD); }, kFar,
         Bytes(6, 0)},
        {"le32 at the largest offset",
         [](Bytes& b, std::size_t o) { return payload::put_le32(b, o, 0x01020304); }, kFar,
         Bytes(6, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh zeroed six-byte block per case keeps one case's write from showing up in the
        // next.
        Bytes block(6, 0);
        const bool written = c.write(block, c.offset);
        // Every value written here has only nonzero bytes, so an all-zero expected block means
        // nothing may be written and the writer must return false.
        EXPECT_EQ(written, c.expected != Bytes(6, 0));
        EXPECT_EQ(block, c.expected);
    }
}

// ---- asynchronous form ----

TEST(FeatureKit, DecodingRunsAsItsLabelledContinuation) {
    // NamingExecutor runs each job inline, so every decode below completes during its continuation
    // and leaves its label behind.
    auto names = std::make_shared<NamingExecutor>();
    int decoded = 0;
    // The counter shows whether the decoder is called at all for the failed and short replies.
    auto decode_first = [&decoded](const Bytes& p) {
        ++decoded;
        return payload::u8(p, 0);
    };
    // The 2 is the payload length the decoder needs. The reply holds exactly two bytes, so
    // decoding proceeds and reads 0x2A.
    auto value = kit::decode(make_ready_future(Bytes{0x2A, 0x01}), "decoding FeatureKit::value",
                             decode_first, 2, executor(names));
    EXPECT_EQ(get_in_time(value), 0x2A);
    EXPECT_EQ(names->names(), std::vector<std::string>{"decoding FeatureKit::value"});
    EXPECT_EQ(decoded, 1);

    // A failed request passes on as the same exception kind; nothing is decoded.
    auto failed = kit::decode(make_exceptional_future<Bytes>(PortixExceptionVxp20Busy()),
                              "decoding FeatureKit::failed", decode_first, 0, executor(names));
    // The failed future still passes through the executor, as its label shows below, but the
    // decoder is never called for it.
    EXPECT_THROW(get_in_time(failed), PortixExceptionVxp20Busy);

    // A reply shorter than the decoder needs.
    auto short_reply = kit::decode(make_ready_future(Bytes{0x2A}), "decoding FeatureKit::short",
                                   decode_first, 2, executor(names));
    // A try/catch rather than EXPECT_THROW lets the test also check the status code carried by the
    // exception.
    try {
        get_in_time(short_reply);
        ADD_FAILURE() << "a short reply decoded";
    } catch (const PortixExceptionCommandResponseTooShort& e) {
        EXPECT_EQ(e.status().code, ErrorCode::CommandResponseTooShort);
    }
    // The count is still 1, so neither the failed reply nor the one-byte reply reached the
    // decoder.
    EXPECT_EQ(decoded, 1);
    // Each of the three decodes posted exactly one labelled job, in call order, whether it
    // succeeded or failed.
    EXPECT_EQ(names->names(),
              (std::vector<std::string>{"decoding FeatureKit::value", "decoding FeatureKit::failed",
                                        "decoding FeatureKit::short"}));
}

// Every field of the request description must reach the device's recorded request unchanged.
TEST(FeatureKit, AsynchronousRequestHandsTheWholeCallToTheDevice) {
    auto device = make_device();
    auto feature = std::make_shared<Feature>(0x1234, 4, device, 3);
    // The decoder reads the payload 0x12 0x34 as be16, giving the 0x1234 checked below.
    device->script(FakeOutcome::frame(reply_frame({0x12, 0x34})));
    auto cookie = kit::request_async(*feature,
                                     {.function = 2,
                                      .params = {0x0A},
                                      .cache_mode = kit::kCacheable,
                                      .min_length = 2,
                                      .match = {0},
                                      .check = [](const Bytes&, const Bytes&) { return true; },
                                      .priority = 3,
                                      .options = 2},
                                     "decoding FeatureKit::cookie",
                                     [](const Bytes& p) { return payload::be16(p, 0); });
    EXPECT_EQ(get_in_time(cookie), 0x1234);
    ASSERT_EQ(device->requests().size(), 1u);
    const auto sent = device->requests()[0];
    EXPECT_EQ(sent.frame, (Bytes{0x10, 0xFF, 0x04, 0x21, 0x0A}));
    EXPECT_EQ(sent.cache_mode, 1);
    EXPECT_EQ(sent.match_positions, std::vector<std::uint32_t>{0});
    // Only the presence of a check callback is recorded by the fake device, not the callback
    // itself.
    EXPECT_TRUE(sent.has_check);
    EXPECT_EQ(sent.priority, 3);
    EXPECT_EQ(sent.options, 2u);
}

TEST(FeatureKit, AsynchronousRequestFailsWithTheKindOfItsError) {
    auto device = make_device();
    auto feature = std::make_shared<Feature>(0x1234, 4, device, 3);
    // Leaves every field but function and min_length at its default and decodes the first payload
    // byte.
    auto ask = [&](std::size_t min_length) {
        return kit::request_async(*feature, {.function = 2, .min_length = min_length},
                                  "decoding FeatureKit::ask",
                                  [](const Bytes& p) { return payload::u8(p, 0); });
    };
    // Device error 5 becomes the exception kind matching the Vxp20NotAllowed code seen in the
    // synchronous form.
    device->script(FakeOutcome::device_error(5));
    EXPECT_THROW(get_in_time(ask(0)), PortixExceptionVxp20NotAllowed);
    device->script(FakeOutcome::frame(reply_frame({0x01, 0x02})));
    // A two-byte payload against a minimum of 3 fails as too short before decoding.
    EXPECT_THROW(get_in_time(ask(3)), PortixExceptionCommandResponseTooShort);
    // A reply of the header alone still completes a request whose payload is not read.
    device->script(FakeOutcome::frame(reply_frame({})));
    EXPECT_NO_THROW(
        get_in_time(kit::request_async(*feature, {.function = 2}, "ignoring FeatureKit response")));
    device->script(FakeOutcome::failure(ErrorCode::NoResponse));
    // A transport failure surfaces as the exception kind of its own code.
    EXPECT_THROW(
        get_in_time(kit::request_async(*feature, {.function = 2}, "ignoring FeatureKit response")),
        PortixExceptionNoResponse);
}

// ---- events ----

struct Level {
    unsigned value = 0;
};

class IILevelFeature {
public:
    class Report {
    public:
        // The body is empty by default, so a subscriber overrides only the calls it handles.
        virtual void onLevel(unsigned /*softwareId*/, Level /*level*/, const Bytes& /*raw*/) {}
        virtual ~Report() = default;
    };
};

// A feature with an event interface of its own beside the base's FeatureReport.
class LevelFeature : public Feature, public Producer<IILevelFeature::Report> {
public:
    using Feature::Feature;
};

// Records every onLevel call along with the thread that ran it, so a test can tell which executor
// delivered the call.
class LevelSubscriber : public Subscriber<IILevelFeature::Report> {
public:
    // The notify under the lock wakes any first_call waiting for the first recorded call.
    void onLevel(unsigned softwareId, Level level, const Bytes& raw) override {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({softwareId, level.value, raw, std::this_thread::get_id()});
        called_.notify_all();
    }
    struct Call {
        unsigned software_id;
        unsigned level;
        Bytes raw;
        std::thread::id thread;
    };
    // Waits for the first call (bounded, never timed by the test itself).
    std::optional<Call> first_call() {
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_for with a predicate returns false only after 20 seconds pass with no call, which
        // gives nullopt instead of hanging the test.
        if (!called_.wait_for(lock, std::chrono::seconds(20), [this] { return !calls_.empty(); })) {
            return std::nullopt;
        }
        // Returns a copy, so the caller reads it without holding the mutex.
        return calls_.front();
    }
    std::size_t call_count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.size();
    }

private:
    std::mutex mutex_; // guards calls_
    std::condition_variable called_;
    std::vector<Call> calls_;
};

TEST(FeatureKit, PublishPostsOneLabelledCallPerSubscriberOnItsExecutor) {
    auto device = make_device();
    auto feature = std::make_shared<LevelFeature>(0x1234, 4, device, 3);
    // subscribe takes the feature through its Producer base.
    std::shared_ptr<Producer<IILevelFeature::Report>> producer = feature;
    job_queue queue("feature kit subscriber", 0, 1, 1);
    // The probe job runs on the queue's thread and returns that thread's id, so the delivered
    // call's thread can be compared with it.
    const auto queue_thread =
        get_in_time(queue.async([] { return std::this_thread::get_id(); }, "probe"));
    auto names = std::make_shared<NamingExecutor>();
    LevelSubscriber queued;
    LevelSubscriber named;
    // Each subscriber uses a different executor: one the job queue, one the inline naming
    // executor.
    queued.subscribe(producer, queue);
    named.subscribe(producer, executor(names));

    Bytes raw{0x01, 0x02};
    // Posts onLevel(5, Level{42}, raw) to each subscriber on its own executor, under the given
    // label.
    kit::publish(*feature, &IILevelFeature::Report::onLevel, "LevelFeature::Report::onLevel", 5u,
                 Level{42}, raw);
    raw[0] = 0xEE; // the posted calls hold copies

    // The queued call runs on another thread, so this waits for it.
    const auto on_queue = queued.first_call();
    ASSERT_TRUE(on_queue.has_value());
    EXPECT_EQ(on_queue->thread, queue_thread);
    EXPECT_EQ(on_queue->software_id, 5u);
    EXPECT_EQ(on_queue->level, 42u);
    EXPECT_EQ(on_queue->raw, (Bytes{0x01, 0x02}));
    const auto on_names = named.first_call();
    ASSERT_TRUE(on_names.has_value());
    EXPECT_EQ(on_names->raw, (Bytes{0x01, 0x02}));
    // Only the naming executor records labels, so the single name shows the label passed to
    // publish.
    EXPECT_EQ(names->names(), std::vector<std::string>{"LevelFeature::Report::onLevel"});
    // Waiting for a later job on the same queue gives any stray second call time to run before the
    // counts are checked.
    get_in_time(queue.async([] {}, "drain"));
    EXPECT_EQ(queued.call_count(), 1u);
    EXPECT_EQ(named.call_count(), 1u);
    // Unsubscribing before the local subscribers are destroyed leaves the feature with no
    // subscription to them.
    queued.unsubscribe(producer);
    named.unsubscribe(producer);
}

} // namespace
} // namespace ffbtest::features
