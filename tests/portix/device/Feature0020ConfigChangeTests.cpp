/*
 * Tests the 0x0020 config-change feature against a scripted fake device. Each test queues the
 * device's next reply with script(), calls the async or sync method, and then checks the returned
 * value or the frames that requests() recorded. SetUp builds the feature through the fake device
 * with 4 as its second argument, so every expected frame carries 0x04 as its third byte.
 * CookieEvents collects the cookie events the feature publishes for replies the device sends
 * without being asked, and the last test uses it to show which of those replies become events.
 */
#include "features/device_info/Feature0020ConfigChange.hpp"

#include "tests/common/Eventually.hpp"
#include "tests/sim/FakeDevice.hpp"

#include "core/LastError.hpp"
#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace ffbtest::device {
namespace {

using ffbtest::Bytes;
using ffbtest::FakeOutcome;
using portix::ErrorCode;

// Records each (software id, cookie) event in arrival order. Both the handler and the reader take
// the same mutex.
class CookieEvents : public portix::Subscriber<portix::IIFeature0020ConfigChange::ConfigReport> {
public:
    void onCookieSet(unsigned int software_id, unsigned short cookie) override {
        std::lock_guard lock(mutex_);
        seen_.push_back({software_id, cookie});
    }
    // Returns a copy taken under the lock, so the caller compares it without holding the mutex.
    std::vector<std::pair<unsigned, unsigned short>> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<unsigned, unsigned short>> seen_;
};

class ConfigChangeFeature : public ::testing::Test {
protected:
    void SetUp() override {
        // The 4 given here shows up as the third byte (0x04) of every request frame checked below.
        feature = device->make<portix::Feature0020ConfigChange>(0x0020, 4);
        ASSERT_TRUE(feature);
    }
    std::shared_ptr<ffbtest::FakeDevice> device = ffbtest::FakeDevice::create();
    std::shared_ptr<portix::Feature0020ConfigChange> feature;
};

// The two reply bytes are read high byte first: {0x12, 0x34} gives 0x1234, both through the future
// and through the sync out-parameter.
TEST_F(ConfigChangeFeature, CookieIsTheBigEndianStartOfTheReply) {
    device->script(FakeOutcome::payload({0x12, 0x34}));
    EXPECT_EQ(ffbtest::get_in_time(feature->GetCookie()).cookie, 0x1234);
    device->script(FakeOutcome::payload({0x12, 0x34}));
    unsigned short cookie = 0;
    ASSERT_TRUE(feature->GetCookieSync(&cookie));
    EXPECT_EQ(cookie, 0x1234);
    device->script(FakeOutcome::payload({0x00, 0x02}));
    // A null out-pointer is accepted. The request is still sent and the call still reports
    // success; it just has nowhere to store the cookie.
    EXPECT_TRUE(feature->GetCookieSync(nullptr));
    // Every GetCookie is function 0 without parameters, never from the cache.
    for (const auto& r : device->requests()) {
        // The loop covers all three requests (one async, two sync), and they are byte-for-byte
        // identical.
        EXPECT_EQ(r.frame, (Bytes{0x10, 0xFF, 0x04, 0x0A}));
        EXPECT_EQ(r.cache_mode, 0);
    }
}

// A one-byte reply {0x12} splits the two paths. The async result pads the missing low byte with
// zero, giving 0x1200. The sync call fails with CommandResponseTooShort and leaves the caller's
// 0x7777 untouched.
TEST_F(ConfigChangeFeature, ShortReplyPadsAsyncButFailsSync) {
    device->script(FakeOutcome::payload({0x12}, false));
    EXPECT_EQ(ffbtest::get_in_time(feature->GetCookie()).cookie, 0x1200);
    device->script(FakeOutcome::payload({0x12}, false));
    unsigned short cookie = 0x7777;
    EXPECT_FALSE(feature->GetCookieSync(&cookie));
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(cookie, 0x7777);
}

// SetComplete puts the cookie after the four header bytes, high byte first: 0xABCD becomes 0xAB,
// 0xCD, and 0 becomes 0x00, 0x00. Its fourth byte is 0x1A, where GetCookie's is 0x0A.
TEST_F(ConfigChangeFeature, SetCompleteSendsTheCookieBigEndian) {
    device->script(FakeOutcome::payload({}));
    ffbtest::get_in_time(feature->SetComplete(0xABCD));
    device->script(FakeOutcome::payload({}));
    EXPECT_TRUE(feature->SetCompleteSync(0));
    const auto requests = device->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].frame, (Bytes{0x10, 0xFF, 0x04, 0x1A, 0xAB, 0xCD}));
    EXPECT_EQ(requests[1].frame, (Bytes{0x10, 0xFF, 0x04, 0x1A, 0x00, 0x00}));
}

// A scripted failure reaches the caller as the matching typed exception thrown from the future:
// NoResponse becomes PortixExceptionNoResponse, and NotConnected becomes
// PortixExceptionNotConnected.
TEST_F(ConfigChangeFeature, FailedRequestsFailTheFuture) {
    device->script(FakeOutcome::failure(ErrorCode::NoResponse));
    EXPECT_THROW(ffbtest::get_in_time(feature->GetCookie()), portix::PortixExceptionNoResponse);
    device->script(FakeOutcome::failure(ErrorCode::NotConnected));
    EXPECT_THROW(ffbtest::get_in_time(feature->SetComplete(1)),
                 portix::PortixExceptionNotConnected);
}

// Of the three injected reports, only the first (second argument 1, software id 3) yields an
// event: (3, 0x002A), with the cookie read big-endian from {0x00, 0x2A}. The unexpected response
// with 0 as its second argument and the notification yield nothing.
TEST_F(ConfigChangeFeature, OnlyForeignSetCompleteRepliesBecomeEvents) {
    auto events = std::make_shared<CookieEvents>();
    // The expectation right after the injections has no waiting step, so it depends on the
    // immediate executor having delivered each event before the inject call returns.
    events->subscribe(
        std::shared_ptr<portix::Producer<portix::IIFeature0020ConfigChange::ConfigReport>>(feature),
        portix::immediate_executor());
    device->inject_unexpected_response(0x04, 1, 3, {0x00, 0x2A});
    device->inject_unexpected_response(0x04, 0, 3, {0x00, 0x2B});
    device->inject_notification(0x04, 1, {0x00, 0x2C});
    EXPECT_EQ(events->seen(), (std::vector<std::pair<unsigned, unsigned short>>{{3, 0x002A}}));
}

} // namespace
} // namespace ffbtest::device
