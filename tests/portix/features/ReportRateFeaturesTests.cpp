// Report rate (0x8060) in milliseconds and the extended report rate (0x8061)
// in rate codes per connection type, with its rate-change event.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/gaming_audio/Feature8060ReportRate.hpp"
#include "features/gaming_audio/Feature8061ExtendedAdjustableReportRate.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Extended = IIFeature8061ExtendedAdjustableReportRate;

// Feature index shared by every fixture, expected request frame and injected notification below,
// so routing by index can be checked against one fixed value.
constexpr std::uint8_t kIndex = 9;

// Gives each test a fresh fake device and one feature of type F built on it at kIndex with the
// given feature id, so no scripted reply or recorded frame carries over between cases.
template <class F>
struct Fixture {
    explicit Fixture(int id) : feature(device->make<F>(id, kIndex)) {}
    // Declared before feature on purpose: members are initialized in declaration order, and the
    // constructor's initializer for feature dereferences device, which would still be null if the
    // two declarations were swapped.
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<F> feature;
};

// Each row pairs a call with the reply payload scripted for it and the request frames it must
// produce. For 0x8060, function 0 is the list, 1 the current rate and 2 the setter, whose
// millisecond value goes out as one byte unchanged: SetReportRate(8) sends 0x08 and
// SetReportRate(1) sends 0x01.
TEST(ReportRateFeatures, RequestFrames) {
    Byte b = 0;
    Extended::ReportRate rate{};
    expect_frames<Feature8060ReportRate>(0x8060, kIndex,
                                         {
                                             {"GetReportRateList",
                                              [&](auto& f) { return f.GetReportRateList(&b); },
                                              {{0x8F}},
                                              {request_frame(kIndex, 0)}},
                                             {"GetReportRate",
                                              [&](auto& f) { return f.GetReportRate(&b); },
                                              {{0x04}},
                                              {request_frame(kIndex, 1)}},
                                             {"SetReportRate(8)",
                                              [](auto& f) { return f.SetReportRate(8); },
                                              {{}},
                                              {request_frame(kIndex, 2, {0x08})}},
                                             {"SetReportRate(1)",
                                              [](auto& f) { return f.SetReportRate(1); },
                                              {{}},
                                              {request_frame(kIndex, 2, {0x01})}},
                                         });
    // For 0x8061 the connection type is the only payload byte of functions 0 and 2, and function 1
    // sends none. SetReportRate at function 3 sends the rate code as given, so 9 goes out as 0x09.
    // GetCurrentReportRateList still produces its frame when handed a null output.
    expect_frames<Feature8061ExtendedAdjustableReportRate>(
        0x8061, kIndex,
        {
            {"GetReportRateList(2)",
             [&](auto& f) { return f.GetReportRateList(Extended::ConnectionType{2}, &b); },
             {{0, 0x7F}},
             {request_frame(kIndex, 0, {0x02})},
             1},
            {"GetCurrentReportRateList",
             [](auto& f) { return f.GetCurrentReportRateList(nullptr); },
             {{0, 0x7F}},
             {request_frame(kIndex, 1)},
             1},
            {"GetReportRate(1)",
             [&](auto& f) { return f.GetReportRate(Extended::ConnectionType{1}, rate); },
             {{0x03}},
             {request_frame(kIndex, 2, {0x01})}},
            {"SetReportRate(9): codes pass through unchecked",
             [](auto& f) { return f.SetReportRate(Extended::ReportRate{9}); },
             {{}},
             {request_frame(kIndex, 3, {0x09})}},
        });
}

// Replies of 1 and 8 are accepted and copied out; 0, 9 and 0xFF are refused and leave the 0x55
// sentinel in place. The last error is expected to read Success in every case, so a refused value
// shows only in the false return.
TEST(ReportRateFeatures, MillisecondIntervalsOutsideOneToEightAreRefused) {
    struct Case {
        Byte reply;
        bool ok;
    } cases[] = {{0, false}, {1, true}, {8, true}, {9, false}, {0xFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reply));
        Fixture<Feature8060ReportRate> f(0x8060);
        f.device->script_payloads({{c.reply}});
        Byte rate = 0x55;
        EXPECT_EQ(f.feature->GetReportRate(&rate), c.ok);
        EXPECT_EQ(rate, c.ok ? c.reply : 0x55);
        EXPECT_EQ(last_error_status().code, ErrorCode::Success);
    }
    // Out-of-range set values fail before anything reaches the device: no frame is recorded. The
    // Failure code preset just before the call is still there afterwards, so the refusal does not
    // write the last error.
    for (const Byte value : {Byte{0}, Byte{9}}) {
        Fixture<Feature8060ReportRate> f(0x8060);
        set_last_error_code(ErrorCode::Failure);
        EXPECT_FALSE(f.feature->SetReportRate(value));
        EXPECT_TRUE(f.device->frames().empty());
        EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
    }
    // The 0x8060 getters refuse a null output before sending, unlike the 0x8061 current-list call
    // in the frame table above, which still goes out.
    Fixture<Feature8060ReportRate> f(0x8060);
    EXPECT_FALSE(f.feature->GetReportRateList(nullptr));
    EXPECT_FALSE(f.feature->GetReportRate(nullptr));
    EXPECT_TRUE(f.device->frames().empty());
}

// Replies are consumed in order. The list reply {0x00, 0x7F} yields 0x7F and the current-list
// reply {0x11, 0x22} yields 0x22, so both list functions read the second payload byte. The rate
// reply {0x06} yields 6, read from the first byte.
TEST(ReportRateFeatures, DecodesExtendedReplies) {
    Fixture<Feature8061ExtendedAdjustableReportRate> f(0x8061);
    f.device->script_payloads({{0x00, 0x7F}, {0x11, 0x22}, {0x06}});
    Byte list = 0;
    ASSERT_TRUE(f.feature->GetReportRateList(Extended::ConnectionType{0}, &list));
    EXPECT_EQ(list, 0x7F);
    ASSERT_TRUE(f.feature->GetCurrentReportRateList(&list));
    EXPECT_EQ(list, 0x22);
    Extended::ReportRate rate{};
    ASSERT_TRUE(f.feature->GetReportRate(Extended::ConnectionType{1}, rate));
    EXPECT_EQ(rate, 6);
}

// Seven display names, indexed by rate code: 0 is 125 Hz, 3 is 1 kHz and 6 is 8 kHz. The trailing
// blank is part of each name, which is why "1KHz (1ms) " counts 11 characters.
TEST(ReportRateFeatures, DisplayNamesEndInABlank) {
    ASSERT_EQ(reportRateNames.size(), 7u);
    EXPECT_EQ(std::string(reportRateNames.at(0)), "125Hz (8ms) ");
    EXPECT_EQ(std::string(reportRateNames.at(3)), "1KHz (1ms) ");
    EXPECT_EQ(std::string(reportRateNames.at(3)).size(), 11u);
    EXPECT_EQ(std::string(reportRateNames.at(6)), "8KHz (125us) ");
    for (const auto& [code, name] : reportRateNames) {
        EXPECT_EQ(std::string(name).back(), ' ') << static_cast<int>(code);
    }
}

// Four inputs reach the feature, but only two events come out. Only the event-0 notification can
// give (1, 6), and only the three-byte report can give (2, 9), with its extra 0xFF ignored. The
// event-1 notification and the one-byte report give nothing. Each delivered event also leaves one
// label from the probe's executor.
TEST(ReportRateFeatures, RateChangeEvents) {
    struct Probe : EventProbe<Extended::Event> {
        std::vector<std::pair<int, int>> calls;
        void ReportRateInfoEvent(Extended::ConnectionType type,
                                 Extended::ReportRate rate) override {
            calls.emplace_back(type, rate);
        }
    };
    Fixture<Feature8061ExtendedAdjustableReportRate> f(0x8061);
    Probe probe;
    probe.attach(f.feature);
    f.device->inject_notification(kIndex, 0, {0x01, 0x06});
    f.device->inject_notification(kIndex, 1, {0x01, 0x06});
    f.feature->dispatch_report(0, {0x01});
    f.feature->dispatch_report(0, {0x02, 0x09, 0xFF});
    EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{1, 6}, {2, 9}}));
    EXPECT_EQ(probe.labels->labels(),
              std::vector<std::string>(
                  2, "Feature8061ExtendedAdjustableReportRate::Event::ReportRateInfoEvent"));
}

TEST(ReportRateFeatures, ShortRepliesAndFailures) {
    Fixture<Feature8061ExtendedAdjustableReportRate> f(0x8061);
    Byte list = 0x55;
    // A report of six bytes carries too little for any payload.
    f.device->script(FakeOutcome::frame({0x10, 0xFF, kIndex, 0x01, 0x00, 0x7F}));
    // The six-byte frame fails with CommandResponseTooShort and leaves the 0x55 sentinel in list
    // untouched.
    EXPECT_FALSE(f.feature->GetReportRateList(Extended::ConnectionType{0}, &list));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(list, 0x55);

    Extended::ReportRate rate{};
    // Each row names a method and the function number its request uses, 0 through 3, covering
    // every request-making member of 0x8061.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetReportRateList", 0,
             [&] { return f.feature->GetReportRateList(Extended::ConnectionType{0}, &list); }},
            {"GetCurrentReportRateList", 1,
             [&] { return f.feature->GetCurrentReportRateList(&list); }},
            {"GetReportRate", 2,
             [&] { return f.feature->GetReportRate(Extended::ConnectionType{0}, rate); }},
            {"SetReportRate", 3, [&] { return f.feature->SetReportRate(rate); }},
        });
    // The 0x8060 setter is given 4, inside the accepted 1 to 8 range, so the call reaches the
    // device instead of being refused locally like 0 and 9 above.
    Fixture<Feature8060ReportRate> g(0x8060);
    Byte b = 0;
    expect_request_failures(
        g.device, kIndex,
        {
            {"GetReportRateList", 0, [&] { return g.feature->GetReportRateList(&b); }},
            {"GetReportRate", 1, [&] { return g.feature->GetReportRate(&b); }},
            {"SetReportRate", 2, [&] { return g.feature->SetReportRate(4); }},
        });
}

} // namespace
} // namespace ffbtest::features
