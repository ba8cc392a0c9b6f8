// A report that a feature's hook cannot decode is lost at the routing step:
// the transport's reading thread, the device's own report events and the
// reports after it carry on.

#include "tests/portix/device/DeviceHarness.hpp"

#include "tests/sim/ThrowingFeature.hpp"

#include "features/arbalest/interfaces/IFeature0103Memfault.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace ffbtest::device {
namespace {

namespace frames = ffbtest::frames;

// Empty interface whose typeid is the key that the registration in SetUp files the creator under.
class IThrowingFeature {
public:
    virtual ~IThrowingFeature() = default;
};

// The throwing feature, as the registry creates it.
class RegisteredThrowingFeature : public ThrowingFeature,
                                  public portix::FeatureCreator<RegisteredThrowingFeature>,
                                  public IThrowingFeature {
public:
    using ThrowingFeature::ThrowingFeature;
};

// The same id must reach the peer's add_feature, the registry and feature_by_id_async, or the
// lookup will not produce a ThrowingFeature.
constexpr std::uint16_t kThrowingFeatureId = 0x7E57;

// Counts the reports the device publishes, of any type.
class ReportCount : public portix::Subscriber<portix::IIDevice::Report> {
public:
    // Ignores every argument and only counts. The counter is atomic because the test reads it from
    // its own thread.
    void onReport(const std::vector<portix::Byte>&, unsigned, unsigned,
                  portix::IIDevice::ReportType) override {
        count.fetch_add(1);
    }
    std::atomic<int> count{0};
};

class FeatureReportFailures : public DeviceHarness {
protected:
    void SetUp() override {
        // A function-local static runs the registration once per process, even though SetUp runs
        // before every test. The final 3 is the same value the first test passes to
        // feature_by_id_async.
        static const bool registered = [] {
            portix::Feature::register_creator(
                typeid(IThrowingFeature), kThrowingFeatureId,
                &portix::FeatureCreator<RegisteredThrowingFeature>::create, 3);
            return true;
        }();
        (void)registered;
    }

    // Subscribes a fresh counter to the device's report events with the immediate executor. Each
    // test unsubscribes it before returning.
    std::shared_ptr<ReportCount> count_reports() {
        auto counter = std::make_shared<ReportCount>();
        counter->subscribe(std::shared_ptr<portix::Producer<portix::IIDevice::Report>>(device),
                           portix::immediate_executor());
        return counter;
    }

    // Waits until the transport is idle, then syncs the host so routed reports have been handled
    // before anything is checked. The ASSERT here returns only from settle, not from the calling
    // test.
    void settle() {
        ASSERT_TRUE(transport->wait_idle());
        host->sync();
    }
};

// For each of the four failure kinds, a notification and a foreign reply both reach the hook,
// which records a "report N" or "echo N" entry before it fails. A final notification for kNothing
// records "report 0". The expected list therefore holds nine entries in send order.
TEST_F(FeatureReportFailures, WhatAHookThrowsLosesOnlyItsReport) {
    const std::uint8_t index = peer->add_feature(kThrowingFeatureId);
    start();
    auto feature = std::dynamic_pointer_cast<ThrowingFeature>(
        get_in_time(device->feature_by_id_async(kThrowingFeatureId, 3)));
    ASSERT_TRUE(feature);
    // The lookup's own replies are published before the count starts.
    settle();
    auto reports = count_reports();

    std::vector<std::string> expected;
    for (const std::uint8_t what :
         {kOutOfRange, kRuntimeError, kPortixException, kNoStandardException}) {
        transport->send_report(frames::make_notification(index, 0, {what}));
        transport->send_report(frames::make_foreign_reply(index, 2, 3, {what}));
        expected.push_back("report " + std::to_string(what));
        expected.push_back("echo " + std::to_string(what));
    }
    transport->send_report(frames::make_notification(index, 0, {kNothing}));
    expected.push_back("report 0");
    settle();

    EXPECT_EQ(feature->calls(), expected);
    // Nine = four kinds times two reports, plus the closing notification. Every report still
    // counts, including those whose hook threw.
    EXPECT_EQ(reports->count.load(), 9) << "every report is still published by the device";
    reports->unsubscribe(std::shared_ptr<portix::Producer<portix::IIDevice::Report>>(device));
    // The reading thread lives on: requests are still answered.
    EXPECT_EQ(code_of(submit(root_request(1))), ErrorCode::Success);
}

// The crash-report feature of the second protocol family refuses an event whose
// count claims more entries than the report carries.
class ChunkAnnouncements : public portix::Subscriber<portix::IIFeature0103Memfault::Event> {
public:
    // Keeps the submodule flags of each announcement. The mutex is mutable so that the const
    // seen() can lock it.
    void onMemfaultDebugChunksAvailable(
        const portix::IIFeature0103Memfault::SubmoduleInfo& info) override {
        std::lock_guard lock(seen_mutex_);
        seen_.push_back(info.submodules);
    }
    std::vector<std::vector<bool>> seen() const {
        std::lock_guard lock(seen_mutex_);
        return seen_;
    }

private:
    mutable std::mutex seen_mutex_; // guards seen_
    std::vector<std::vector<bool>> seen_;
};

// The protocol is switched to Arbalest and family 2 before start(). Three features are added
// first, so 0x0103 lands at index 6. The reports below address it with 0x06 as their third byte.
TEST_F(FeatureReportFailures, CrashReportCountBeyondItsReportIsDropped) {
    peer->set_protocol(ffbtest::SimulatedVxpDevice::Protocol::Arbalest);
    for (const std::uint16_t id : {0x0100, 0x0101, 0x0104}) {
        peer->add_feature(id);
    }
    ASSERT_EQ(peer->add_feature(0x0103), 6);
    SimulatedTransport::Options options;
    options.protocol_family = 2;
    start(options);
    auto memfault = std::dynamic_pointer_cast<portix::IFeature0103Memfault>(
        get_in_time(device->feature_by_id_async(0x0103, 4)));
    ASSERT_TRUE(memfault);
    auto announcements = std::make_shared<ChunkAnnouncements>();
    // Settling before subscribing keeps the lookup's own replies out of both the announcements and
    // the count.
    settle();
    announcements->subscribe(memfault, portix::immediate_executor());
    auto reports = count_reports();

    // The fifth byte is the entry count. Here it is 0x10, or 16 entries, but padding to 20 bytes
    // leaves only 15 bytes after it, so the event is refused.
    Bytes too_many{0x11, 0xFF, 0x06, 0x00, 0x10};
    too_many.resize(20, 0x00);
    transport->send_report(too_many);
    // A count of 2 followed by the bytes 0x01 and 0x00 is accepted and decodes to {true, false}.
    transport->send_report({0x11, 0xFF, 0x06, 0x00, 0x02, 0x01, 0x00});
    settle();

    EXPECT_EQ(announcements->seen(), (std::vector<std::vector<bool>>{{true, false}}));
    // The device still publishes both reports, even though only the second produced an
    // announcement.
    EXPECT_EQ(reports->count.load(), 2);
    reports->unsubscribe(std::shared_ptr<portix::Producer<portix::IIDevice::Report>>(device));
    announcements->unsubscribe(memfault);
}

} // namespace
} // namespace ffbtest::device
