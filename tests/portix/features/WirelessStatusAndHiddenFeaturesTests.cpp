// Wireless status (0x1D4B): the status event's three flags; enable hidden
// features (0x1E00): its switch. Expected bytes are worked out by hand from the
// wire formats.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/power_lighting/Feature1D4BWirelessStatus.hpp"
#include "features/power_lighting/Feature1E00EnableHiddenFeatures.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Feature index used to make both features. The routed-event test injects its notification at this
// index, so the device can only deliver it if it routes by index, and every expected request frame
// is built with it.
constexpr std::uint8_t kIndex = 6;

// Records each decoded event as one vector of its three flags, so a single equality checks both
// how many calls arrived and their values.
class StatusEvents : public Subscriber<IIFeature1D4BWirelessStatus::Report> {
public:
    void onWirelessStatusEvent(bool b0, bool b1, bool b2) override {
        calls.push_back({b0, b1, b2});
    }
    std::vector<std::vector<bool>> calls;
};

// Each case gives one report to a fresh feature with two subscribers. A flag is true only when its
// byte equals 1, so 0x02 and 0xFF decode to false. The event index does not change the decoding,
// and bytes past the third are ignored. Fewer than three bytes set CommandResponseTooShort and
// produce no call.
TEST(WirelessStatusFeature, DecodesEachFlagAsExactlyOne) {
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::vector<bool>> calls;
        ErrorCode code;
    } cases[] = {
        {"01 01 01", 0, {0x01, 0x01, 0x01}, {{true, true, true}}, ErrorCode::Success},
        {"02 01 00", 0, {0x02, 0x01, 0x00}, {{false, true, false}}, ErrorCode::Success},
        {"FF 00 01 and more bytes",
         0,
         {0xFF, 0x00, 0x01, 0x01, 0x01},
         {{false, false, true}},
         ErrorCode::Success},
        {"event index 1", 1, {0x00, 0x01, 0x00}, {{false, true, false}}, ErrorCode::Success},
        {"event index 5", 5, {0x01, 0x00, 0x00}, {{true, false, false}}, ErrorCode::Success},
        {"two bytes", 0, {0x01, 0x00}, {}, ErrorCode::CommandResponseTooShort},
        {"nothing", 0, {}, {}, ErrorCode::CommandResponseTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto status = device->make<Feature1D4BWirelessStatus>(0x1D4B, kIndex);
        auto labels = std::make_shared<LabelExecutor>();
        StatusEvents first;
        StatusEvents second;
        first.subscribe(status, executor(labels));
        second.subscribe(status, executor(labels));
        // Starts each case from Success, so an error left by an earlier case cannot satisfy the
        // expected code.
        set_last_error_code(ErrorCode::Success);
        status->onFeatureReport(c.event, c.payload);
        EXPECT_EQ(last_error_status().code, c.code);
        EXPECT_EQ(first.calls, c.calls);
        EXPECT_EQ(second.calls, c.calls);
        // Every delivered event passes through the shared label executor once per subscriber. One
        // call therefore gives two labels, and a rejected payload gives none.
        EXPECT_EQ(
            labels->labels(),
            std::vector<std::string>(2 * c.calls.size(),
                                     "Feature1D4BWirelessStatus::Report::onWirelessStatusEvent"));
    }
}

TEST(WirelessStatusFeature, EventsRoutedByTheDeviceArriveDecoded) {
    auto device = make_device();
    auto status = device->make<Feature1D4BWirelessStatus>(0x1D4B, kIndex);
    StatusEvents seen;
    seen.subscribe(status, immediate_executor());
    // Event 3 with bytes 00 01 01 goes in at the device level, not at the feature. It must reach
    // the feature made at kIndex and decode to false, true, true.
    device->inject_notification(kIndex, 3, {0x00, 0x01, 0x01});
    EXPECT_EQ(seen.calls, (std::vector<std::vector<bool>>{{false, true, true}}));
}

// GetEnabled sends function 0 with no parameters and reads reply byte 0 as true only when it
// equals 1. SetEnabled sends function 1 with 0x01 or 0x00 and has nothing to read. Each case
// checks that exactly one frame was sent.
TEST(EnableHiddenFeaturesFeature, RequestsAndReplies) {
    struct Case {
        const char* what;
        bool set;
        bool value;
        Bytes reply;
        Bytes frame;
        bool enabled;
    } cases[] = {
        {"GetEnabled on 01", false, false, {0x01}, request_frame(kIndex, 0), true},
        {"GetEnabled on 02", false, false, {0x02}, request_frame(kIndex, 0), false},
        {"GetEnabled on 00", false, false, {0x00}, request_frame(kIndex, 0), false},
        {"SetEnabled(true)", true, true, {}, request_frame(kIndex, 1, {0x01}), false},
        {"SetEnabled(false)", true, false, {}, request_frame(kIndex, 1, {0x00}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto hidden = device->make<Feature1E00EnableHiddenFeatures>(0x1E00, kIndex);
        device->script(FakeOutcome::payload(c.reply));
        // Starting from the opposite of the expected value shows that GetEnabled really wrote its
        // output. For example, the 0x02 case starts at true and must end at false.
        bool enabled = !c.enabled;
        EXPECT_TRUE(c.set ? hidden->SetEnabled(c.value) : hidden->GetEnabled(enabled));
        if (!c.set) {
            EXPECT_EQ(enabled, c.enabled);
        }
        EXPECT_EQ(device->frames(), std::vector<Bytes>{c.frame});
        EXPECT_TRUE(device->set_configured_calls().empty());
    }
}

TEST(EnableHiddenFeaturesFeature, RequestFailuresPassThrough) {
    auto device = make_device();
    auto hidden = device->make<Feature1E00EnableHiddenFeatures>(0x1E00, kIndex);
    bool enabled = true;
    // Each call is paired with its function number. The check after it shows that a failed
    // GetEnabled leaves its output at true.
    expect_request_failures(device, kIndex,
                            {
                                {"GetEnabled", 0, [&] { return hidden->GetEnabled(enabled); }},
                                {"SetEnabled", 1, [&] { return hidden->SetEnabled(true); }},
                            });
    EXPECT_TRUE(enabled);
}

} // namespace
} // namespace ffbtest::features
