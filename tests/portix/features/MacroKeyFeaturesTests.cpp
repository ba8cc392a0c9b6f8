// Macro keys: G-keys (0x8010), M-keys (0x8020) and the MR key (0x8030), their
// requests and key-press events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/gaming_audio/Feature8010Gkey.hpp"
#include "features/gaming_audio/Feature8020Mkeys.hpp"
#include "features/gaming_audio/Feature8030MR.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Feature index used by every fixture and expected frame in this file.
constexpr std::uint8_t kIndex = 11;

template <class F>
struct Fixture {
    // device is declared before feature, so it is built first and make can use it.
    explicit Fixture(int id) : feature(device->make<F>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<F> feature;
};

// Each entry gives the operation, its call, the scripted replies and the frames it must send.
TEST(MacroKeyFeatures, RequestFrames) {
    int value = 0;
    expect_frames<Feature8010Gkey>(0x8010, kIndex,
                                   {
                                       {"GetCount",
                                        [&](auto& f) { return f.GetCount(value); },
                                        {{6}},
                                        {request_frame(kIndex, 0)},
                                        1},
                                       {"GetWord",
                                        [&](auto& f) { return f.GetWord(value); },
                                        {{1, 2}},
                                        {request_frame(kIndex, 1)},
                                        1},
                                       {"SetMode(2)",
                                        [](auto& f) { return f.SetMode(2); },
                                        {{}},
                                        {request_frame(kIndex, 2, {0x02})}},
                                   });
    // SetIndicator maps selection 0 to 0x00 and selections 1 to 3 to the single bit 1 << (n - 1):
    // 1 gives 0x01, 2 gives 0x02 and 3 gives 0x04.
    expect_frames<Feature8020Mkeys>(0x8020, kIndex,
                                    {
                                        {"GetCount",
                                         [&](auto& f) { return f.GetCount(value); },
                                         {{3}},
                                         {request_frame(kIndex, 0)},
                                         1},
                                        {"SetIndicator(0)",
                                         [](auto& f) { return f.SetIndicator(0); },
                                         {{}},
                                         {request_frame(kIndex, 1, {0x00})}},
                                        {"SetIndicator(1)",
                                         [](auto& f) { return f.SetIndicator(1); },
                                         {{}},
                                         {request_frame(kIndex, 1, {0x01})}},
                                        {"SetIndicator(2)",
                                         [](auto& f) { return f.SetIndicator(2); },
                                         {{}},
                                         {request_frame(kIndex, 1, {0x02})}},
                                        {"SetIndicator(3) is bit 2",
                                         [](auto& f) { return f.SetIndicator(3); },
                                         {{}},
                                         {request_frame(kIndex, 1, {0x04})}},
                                    });
    // The MR key has one request, SetMode, at function 0.
    expect_frames<Feature8030MR>(0x8030, kIndex,
                                 {
                                     {"SetMode(1)",
                                      [](auto& f) { return f.SetMode(1); },
                                      {{}},
                                      {request_frame(kIndex, 0, {0x01})}},
                                 });
}

TEST(MacroKeyFeatures, DecodesReplies) {
    Fixture<Feature8010Gkey> f(0x8010);
    // Replies are taken in order: one byte for GetCount, two for GetWord.
    f.device->script_payloads({{0x12}, {0x12, 0x34}});
    int value = 0;
    ASSERT_TRUE(f.feature->GetCount(value));
    EXPECT_EQ(value, 0x12);
    ASSERT_TRUE(f.feature->GetWord(value));
    // 12 34 read high byte first gives 0x1234, which is 4660.
    EXPECT_EQ(value, 4660);

    Fixture<Feature8020Mkeys> m(0x8020);
    m.device->script_payloads({{0xFF}});
    ASSERT_TRUE(m.feature->GetCount(value));
    // 0xFF comes back as 255, so the count byte is read unsigned.
    EXPECT_EQ(value, 255);
}

TEST(MacroKeyFeatures, IndicatorSelectionsOutsideZeroToThreeSendNothing) {
    // 0x101 has low byte 1, a valid selection. Its refusal shows that the whole int is
    // range-checked, not just its low byte.
    for (const int selection : {-1, 4, 0x101}) {
        SCOPED_TRACE(selection);
        Fixture<Feature8020Mkeys> m(0x8020);
        // Failure is preset and must still be there afterwards, so the refusal leaves the last
        // error alone.
        set_last_error_code(ErrorCode::Failure);
        EXPECT_FALSE(m.feature->SetIndicator(selection));
        EXPECT_TRUE(m.device->frames().empty());
        EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
    }
}

TEST(MacroKeyFeatures, KeyEvents) {
    // Each probe records the payload its handler receives, and the probe's labels hold the handler
    // label of each call.
    struct GProbe : EventProbe<IIFeature8010Gkey::Report> {
        std::vector<Bytes> calls;
        void onButtonReport(const std::vector<Byte>& p) override { calls.push_back(p); }
    };
    struct MProbe : EventProbe<IIFeature8020Mkeys::Report> {
        std::vector<int> calls;
        void onButtonReport(const Byte& keys) override { calls.push_back(keys); }
    };
    struct RProbe : EventProbe<IIFeature8030MR::Report> {
        std::vector<bool> calls;
        void onButtonReport(const bool& pressed) override { calls.push_back(pressed); }
    };
    Fixture<Feature8010Gkey> g(0x8010);
    Fixture<Feature8020Mkeys> m(0x8020);
    Fixture<Feature8030MR> r(0x8030);
    GProbe gp;
    MProbe mp;
    RProbe rp;
    gp.attach(g.feature);
    mp.attach(m.feature);
    rp.attach(r.feature);

    Bytes sixteen(16);
    for (std::size_t i = 0; i < sixteen.size(); ++i) {
        sixteen[i] = static_cast<Byte>(i + 1);
    }
    // The three-byte payload and event 1 call nothing. Only the sixteen-byte event 0 reaches
    // onButtonReport, and it carries the whole payload.
    g.feature->dispatch_report(0, {1, 2, 3});
    g.feature->dispatch_report(0, sixteen);
    g.feature->dispatch_report(1, sixteen);
    EXPECT_EQ(gp.calls, std::vector<Bytes>{sixteen});
    EXPECT_EQ(gp.labels->labels(),
              std::vector<std::string>{"IFeature8010Gkey::Report::onButtonReport"});

    // A notification injected through the device reaches the handler as key byte 5. Event 1 and an
    // empty event 0 call nothing.
    m.device->inject_notification(kIndex, 0, {0x05});
    m.device->inject_notification(kIndex, 1, {0x06});
    m.feature->dispatch_report(0, {});
    EXPECT_EQ(mp.calls, std::vector<int>{5});
    EXPECT_EQ(mp.labels->labels(),
              std::vector<std::string>{"IFeature8020Mkeys::Report::onButtonReport"});

    // 0xFE gives false and 0x03 true, so only bit 0 of the byte counts. An empty payload calls
    // nothing.
    r.feature->dispatch_report(0, {0xFE});
    r.feature->dispatch_report(0, {0x03});
    r.feature->dispatch_report(0, {});
    EXPECT_EQ(rp.calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(rp.labels->labels(),
              std::vector<std::string>(2, "IFeature8030MR::Report::onButtonReport"));
}

// Each operation's request failures must pass through, checked with the function number its frame
// carries.
TEST(MacroKeyFeatures, RequestFailuresPassThrough) {
    int value = 0;
    Fixture<Feature8010Gkey> g(0x8010);
    expect_request_failures(g.device, kIndex,
                            {
                                {"GetCount", 0, [&] { return g.feature->GetCount(value); }},
                                {"GetWord", 1, [&] { return g.feature->GetWord(value); }},
                                {"SetMode", 2, [&] { return g.feature->SetMode(1); }},
                            });
    Fixture<Feature8020Mkeys> m(0x8020);
    expect_request_failures(m.device, kIndex,
                            {
                                {"GetCount", 0, [&] { return m.feature->GetCount(value); }},
                                {"SetIndicator", 1, [&] { return m.feature->SetIndicator(2); }},
                            });
    Fixture<Feature8030MR> r(0x8030);
    expect_request_failures(r.device, kIndex,
                            {{"SetMode", 0, [&] { return r.feature->SetMode(1); }}});
}

} // namespace
} // namespace ffbtest::features
