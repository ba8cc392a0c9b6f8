// Battery level status (0x1000), battery voltage (0x1001), unified battery
// (0x1004) and charging control (0x1010): their requests, replies by feature
// version, and battery events.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/LastError.hpp"
#include "features/power_lighting/Feature1000BatteryUnifiedLeveStatus.hpp"
#include "features/power_lighting/Feature1001BatteryVoltage.hpp"
#include "features/power_lighting/Feature1004UnifiedBattery.hpp"
#include "features/power_lighting/Feature1010ChargingControl.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Unified = IIFeature1004UnifiedBattery;
using Info = IIFeature1001BatteryVoltage::BatteryInfo;

// Feature index each battery feature is made at; every expected request_frame and injected
// notification here uses the same value, so changing one without the other makes frames and events
// miss.
constexpr std::uint8_t kIndex = 0x10;

// Builds a fresh fake device and one feature of type F on it at kIndex, then sets its version, so
// each test starts with no scripted replies and no recorded frames from another test.
template <class F>
struct Fixture {
    // The mem-initializer calls device->make, which works only because device is declared above
    // feature and is therefore initialized first; swapping the two fields would use an empty
    // pointer.
    explicit Fixture(int id, int version = 0) : feature(device->make<F>(id, kIndex)) {
        // Version defaults to 0; only the 0x1004 tests pass one, because its replies and
        // capabilities are decoded according to the version.
        feature->set_version(version);
    }
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<F> feature;
};

// Each row gives a label, the call, the replies scripted for it (one empty payload here), the
// frames the call must send, and a trailing 1 on the row labelled cacheable. The function number
// is request_frame's second argument: GetBatteryLevelStatus is function 0 and GetCapabilities is
// function 1.
TEST(BatteryFeatures, RequestFrames) {
    // Shared output targets; their values are never checked here, only the outgoing frames.
    short s = 0;
    std::uint32_t u = 0;
    expect_frames<Feature1000BatteryUnifiedLeveStatus>(
        0x1000, kIndex,
        {
            {"1000 GetBatteryLevelStatus",
             [&](auto& f) { return f.GetBatteryLevelStatus(&s, &s, &s); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"1000 GetCapabilities: cacheable",
             [&](auto& f) { return f.GetCapabilities(&s, &s, &u, &u); },
             {{}},
             {request_frame(kIndex, 1)},
             1},
        });
    Info info;
    expect_frames<Feature1001BatteryVoltage>(0x1001, kIndex,
                                             {
                                                 {"1001 GetBatteryInfo",
                                                  [&](auto& f) { return f.GetBatteryInfo(info); },
                                                  {{}},
                                                  {request_frame(kIndex, 0)}},
                                                 {"1001 CallFunction1",
                                                  [](auto& f) { return f.CallFunction1(); },
                                                  {{}},
                                                  {request_frame(kIndex, 1)}},
                                             });
    expect_frames<Feature1004UnifiedBattery>(
        0x1004, kIndex,
        {
            {"1004 GetCapabilities",
             [](auto& f) { return f.GetCapabilities(nullptr, nullptr, nullptr); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"1004 GetBatteryStatus",
             [](auto& f) {
                 // Null outputs still let the request go out, and the frame is all this row
                 // checks.
                 return f.GetBatteryStatus(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
             },
             {{}},
             {request_frame(kIndex, 1)}},
            {"1004 CallFunction2",
             [](auto& f) { return f.CallFunction2(); },
             {{}},
             {request_frame(kIndex, 2)}},
        });
    // value receives the Get result; the Set row shows the argument 0x80 travelling as the only
    // parameter byte of function 1.
    std::uint8_t value = 0;
    expect_frames<Feature1010ChargingControl>(
        0x1010, kIndex,
        {
            {"1010 GetChargingControl",
             [&](auto& f) { return f.GetChargingControl(value); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"1010 SetChargingControl(0x80)",
             [](auto& f) { return f.SetChargingControl(0x80); },
             {{}},
             {request_frame(kIndex, 1, {0x80})}},
        });
}

TEST(BatteryFeatures, LevelStatusReplies) {
    Fixture<Feature1000BatteryUnifiedLeveStatus> f(0x1000);
    f.device->script_payloads({{0x50, 0x02, 0xFF}, {0x01, 0x02, 0x03, 0x04, 0x05}});
    short a = 0, b = 0, c = 0;
    ASSERT_TRUE(f.feature->GetBatteryLevelStatus(&a, &b, &c));
    // Reply bytes are read as unsigned: 0xFF becomes 255, not -1.
    EXPECT_EQ((std::vector<short>{a, b, c}), (std::vector<short>{80, 2, 255}));
    short c0 = 0, c1 = 0;
    std::uint32_t c2 = 0, c3 = 0;
    ASSERT_TRUE(f.feature->GetCapabilities(&c0, &c1, &c2, &c3));
    // From 01 02 03 04 05 the third and fourth bytes form one big-endian value, 0x03 << 8 | 0x04 =
    // 772, and the fifth byte gives 5.
    EXPECT_EQ(std::tie(c0, c1, c2, c3), std::make_tuple(short{1}, short{2}, 772u, 5u));

    // exact_reply keeps the reply at exactly four bytes, whereas script_payloads replies arrive
    // zero-padded (a five-letter payload comes back as a 16-byte chunk in the name tests). Four
    // bytes cannot hold the fifth capability byte.
    f.device->script(exact_reply({0x01, 0x02, 0x03, 0x04}));
    c0 = 9;
    EXPECT_FALSE(f.feature->GetCapabilities(&c0, nullptr, nullptr, nullptr));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    // The length check fails before any output is written, so c0 keeps the caller's 9 and the null
    // outputs after it are never reached.
    EXPECT_EQ(c0, 9);
}

TEST(BatteryFeatures, LevelStatusEvents) {
    struct Probe : EventProbe<IIFeature1000BatteryUnifiedLevelStatus::Report> {
        std::vector<std::vector<short>> calls;
        void onBatteryLevelStatus(short a, short b, short c) override {
            calls.push_back({a, b, c});
        }
    };
    Fixture<Feature1000BatteryUnifiedLeveStatus> f(0x1000);
    Probe probe;
    probe.attach(f.feature);
    f.device->inject_notification(kIndex, 0, {0x50, 0x02, 0xFF});
    // Event 5 is delivered just like event 0, because this feature does not filter on the event
    // index; the second call decodes 10 00 01 as 16, 0, 1.
    f.device->inject_notification(kIndex, 5, {0x10, 0x00, 0x01});
    // Resetting the error first proves that the short report below is what sets
    // CommandResponseTooShort.
    set_last_error_code(ErrorCode::Success);
    // Two bytes cannot hold three values, so this report sets the error and makes no callback.
    // That is why probe.calls and the labels each hold only the two notified entries.
    f.feature->dispatch_report(0, {0x50, 0x02});
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(probe.calls, (std::vector<std::vector<short>>{{80, 2, 255}, {16, 0, 1}}));
    // Labels carry the concrete Feature1000 class name, one per delivered callback.
    EXPECT_EQ(probe.labels->labels(),
              (std::vector<std::string>(
                  2, "Feature1000BatteryUnifiedLeveStatus::Report::onBatteryLevelStatus")));
}

TEST(BatteryFeatures, VoltageRepliesAndEvents) {
    struct Probe : EventProbe<IIFeature1001BatteryVoltage::Report> {
        std::vector<Info> infos;
        void OnBatteryInfoChange(const Info& info) override { infos.push_back(info); }
    };
    Fixture<Feature1001BatteryVoltage> f(0x1001);
    // 0F A0 99 decodes as voltage 0x0FA0 = 4000 from the first two bytes. The third byte 0x99 has
    // bits 7, 4, 3 and 0 set, giving flag7, flag4 and flag3 true and stateBits = 0x99 & 7 = 1.
    f.device->script_payloads({{0x0F, 0xA0, 0x99}});
    Info info;
    // fromEvent is set true beforehand to show that GetBatteryInfo leaves it as it is, while event
    // delivery sets it.
    info.fromEvent = true;
    ASSERT_TRUE(f.feature->GetBatteryInfo(info));
    EXPECT_TRUE(info.fromEvent) << "left as the caller set it";
    EXPECT_EQ(info.voltage, 4000);
    EXPECT_TRUE(info.flag7);
    EXPECT_TRUE(info.flag4);
    EXPECT_TRUE(info.flag3);
    EXPECT_EQ(info.stateBits, 1u);

    Probe probe;
    probe.attach(f.feature);
    // Only event 0 reaches OnBatteryInfoChange; the event-1 copy of the same bytes is ignored, so
    // infos ends with a single entry.
    f.device->inject_notification(kIndex, 0, {0x0F, 0xA0, 0x99, 0x00});
    f.device->inject_notification(kIndex, 1, {0x0F, 0xA0, 0x99, 0x00});
    set_last_error_code(ErrorCode::Success);
    // A three-byte report on event 0 gives no callback and, unlike 0x1000, sets no error, even
    // though the reply path decodes these same three bytes.
    f.feature->dispatch_report(0, {0x0F, 0xA0, 0x99});
    EXPECT_EQ(last_error_status().code, ErrorCode::Success) << "dropped silently";
    ASSERT_EQ(probe.infos.size(), 1u);
    const Info& e = probe.infos[0];
    EXPECT_TRUE(e.fromEvent);
    EXPECT_EQ(std::tie(e.voltage, e.flag7, e.flag4, e.flag3, e.stateBits),
              std::make_tuple(std::uint16_t{4000}, true, true, true, 1u));
    EXPECT_EQ(probe.labels->labels(),
              std::vector<std::string>{"IFeature1001BatteryVoltage::Report::OnBatteryInfoChange"});

    // 0x67 is 0110 0111. Bits 7, 4 and 3 are clear, so all three flags read false; the low three
    // bits give stateBits 7; bits 5 and 6 are ignored.
    f.device->script_payloads({{0x00, 0x00, 0x67}});
    Info other;
    ASSERT_TRUE(f.feature->GetBatteryInfo(other));
    EXPECT_EQ(std::tie(other.flag7, other.flag4, other.flag3, other.stateBits),
              std::make_tuple(false, false, false, 7u));
}

TEST(BatteryFeatures, UnifiedBatteryRepliesByVersion) {
    // The level byte maps to the lowest set bit among bits 0 to 3: 0x04 gives 2, 0x08 gives 3,
    // 0x06 gives 1 and 0xFF gives 0. 0xF0 sets none of them and leaves the caller's level at 99.
    // Version 3 and below read four bytes, version 4 also needs the fast-charging byte, and
    // version 5 also needs the removable byte.
    struct Case {
        const char* what;
        int version;
        FakeOutcome reply;
        bool ok;
        std::vector<std::uint32_t> values; // percentage, level, charging, power, fast, removable
    } cases[] = {
        {"version 3, four bytes", 3, exact_reply({50, 0x04, 1, 2}), true, {50, 2, 1, 2, 0, 0}},
        {"version 4 reads the fast-charging byte",
         4,
         exact_reply({50, 0x04, 1, 2, 1}),
         true,
         {50, 2, 1, 2, 1, 0}},
        {"version 4, four bytes", 4, exact_reply({50, 0x04, 1, 2}), false, {}},
        {"version 5, four bytes", 5, exact_reply({50, 0x04, 1, 2}), false, {}},
        {"version 5, whole bytes",
         5,
         exact_reply({100, 0x08, 0xFF, 0x07, 0xFE, 0x01}),
         true,
         {100, 3, 255, 7, 254, 1}},
        {"bit 1 wins over bit 2", 0, exact_reply({1, 0x06, 0, 0}), true, {1, 1, 0, 0, 0, 0}},
        {"bit 0", 0, exact_reply({1, 0xFF, 0, 0}), true, {1, 0, 0, 0, 0, 0}},
        {"no level bit leaves the level",
         0,
         exact_reply({1, 0xF0, 0, 0}),
         true,
         {1, 99, 0, 0, 0, 0}},
    };
    // Outputs a version does not carry are written as 0 rather than left at 99, as the fast and
    // removable values of the version 0 and 3 rows show. Version 5 takes charging 0xFF and fast
    // 0xFE whole, with no masking.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Feature1004UnifiedBattery> f(0x1004, c.version);
        f.device->script(c.reply);
        // Every output starts at 99, so a written 0 and an untouched output can be told apart.
        std::uint32_t percentage = 99;
        auto level = static_cast<Unified::BatteryLevel>(99);
        auto charging = static_cast<Unified::ChargingStatus>(99);
        auto power = static_cast<Unified::ExternalPowerStatus>(99);
        auto fast = static_cast<Unified::FastChargingStatus>(99);
        auto removable = static_cast<Unified::RemovableBatteryStatus>(99);
        EXPECT_EQ(
            f.feature->GetBatteryStatus(&percentage, &level, &charging, &power, &fast, &removable),
            c.ok);
        const std::vector<std::uint32_t> got{percentage, level, charging, power, fast, removable};
        if (c.ok) {
            EXPECT_EQ(got, c.values);
        } else {
            EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
            // A reply shorter than the version needs fails before any write, so all six outputs
            // keep 99.
            EXPECT_EQ(got, std::vector<std::uint32_t>(6, 99)) << "untouched";
        }
    }
}

TEST(BatteryFeatures, UnifiedBatteryCapabilitiesByVersion) {
    // Version 3 reads the third reply byte 0x33 into the last output; version 2 writes 0 there
    // instead of leaving the caller's 99.
    for (const int version : {2, 3}) {
        SCOPED_TRACE(version);
        Fixture<Feature1004UnifiedBattery> f(0x1004, version);
        f.device->script(exact_reply({0x11, 0x22, 0x33}));
        std::uint8_t a = 0, b = 0;
        std::uint32_t c = 99;
        ASSERT_TRUE(f.feature->GetCapabilities(&a, &b, &c));
        EXPECT_EQ(std::tie(a, b, c), std::make_tuple(std::uint8_t{0x11}, std::uint8_t{0x22},
                                                     version >= 3 ? 0x33u : 0u));
    }
}

TEST(BatteryFeatures, UnifiedBatteryEvents) {
    struct Probe : EventProbe<Unified::BatteryStatus> {
        std::vector<std::vector<std::uint32_t>> calls;
        void onBatteryStatus(unsigned int p, Unified::BatteryLevel l, Unified::ChargingStatus c,
                             Unified::ExternalPowerStatus e, Unified::FastChargingStatus f,
                             Unified::RemovableBatteryStatus r) override {
            calls.push_back({p, l, c, e, f, r});
        }
    };
    // Unlike replies, events mask their fields: charging 0xFF becomes 7, power 0xF9 becomes 1,
    // fast charging 0xFE becomes 0 and removable 0xFF becomes 1. A level byte with none of bits 0
    // to 3 set reads as level 3 rather than being left alone.
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::vector<std::uint32_t>> calls;
    } cases[] = {
        {"masked fields", 0, {80, 0x08, 0xFF, 0xF9, 0xFE, 0xFF}, {{80, 3, 7, 1, 0, 1}}},
        {"bit 1 wins over bit 2", 0, {10, 0x06, 1, 2, 1, 0}, {{10, 1, 1, 2, 1, 0}}},
        {"no level bit reads as the top level", 0, {10, 0x00, 0, 0, 0, 0}, {{10, 3, 0, 0, 0, 0}}},
        {"another event index", 1, {80, 0x08, 1, 1, 1, 1}, {}},
        {"five bytes cannot carry the status", 0, {80, 0x08, 1, 1, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Version 1 is set, yet events still decode all six fields, so the event decoding does not
        // depend on the version the way replies do.
        Fixture<Feature1004UnifiedBattery> f(0x1004, 1);
        Probe probe;
        probe.attach(f.feature);
        // dispatch_report hands the payload straight to the feature. Event index 1 and a five-byte
        // payload both end without a call.
        f.feature->dispatch_report(c.event, c.payload);
        EXPECT_EQ(probe.calls, c.calls);
        // There is one label per delivered callback and none for a dropped report.
        EXPECT_EQ(probe.labels->labels().size(), c.calls.size());
        for (const auto& label : probe.labels->labels()) {
            EXPECT_EQ(label, "IFeature1004UnifiedBattery::BatteryStatus::onBatteryStatus");
        }
    }
}

TEST(BatteryFeatures, ChargingControl) {
    Fixture<Feature1010ChargingControl> f(0x1010);
    // The first reply byte is the value; the second byte, 0x01, plays no part in the result.
    f.device->script_payloads({{0x80, 0x01}});
    std::uint8_t value = 0;
    ASSERT_TRUE(f.feature->GetChargingControl(value));
    EXPECT_EQ(value, 0x80);
    EXPECT_TRUE(f.device->configured_features().empty()) << "setting needs no claim";
}

// Each row names the function number whose request is made to fail and the call that sends it;
// what a failure must look like is checked inside expect_request_failures.
TEST(BatteryFeatures, RequestFailuresPassThrough) {
    Fixture<Feature1000BatteryUnifiedLeveStatus> f1000(0x1000);
    expect_request_failures(
        f1000.device, kIndex,
        {
            {"1000 GetBatteryLevelStatus", 0,
             [&] { return f1000.feature->GetBatteryLevelStatus(nullptr, nullptr, nullptr); }},
            {"1000 GetCapabilities", 1,
             [&] { return f1000.feature->GetCapabilities(nullptr, nullptr, nullptr, nullptr); }},
        });
    Fixture<Feature1001BatteryVoltage> f1001(0x1001);
    Info info;
    expect_request_failures(
        f1001.device, kIndex,
        {
            {"1001 GetBatteryInfo", 0, [&] { return f1001.feature->GetBatteryInfo(info); }},
            {"1001 CallFunction1", 1, [&] { return f1001.feature->CallFunction1(); }},
        });
    // Version 5 is the version whose GetBatteryStatus reply is longest; the failing request here
    // is checked without any reply being decoded.
    Fixture<Feature1004UnifiedBattery> f1004(0x1004, 5);
    expect_request_failures(
        f1004.device, kIndex,
        {
            {"1004 GetCapabilities", 0,
             [&] { return f1004.feature->GetCapabilities(nullptr, nullptr, nullptr); }},
            {"1004 GetBatteryStatus", 1,
             [&] {
                 return f1004.feature->GetBatteryStatus(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr);
             }},
            {"1004 CallFunction2", 2, [&] { return f1004.feature->CallFunction2(); }},
        });
    Fixture<Feature1010ChargingControl> f1010(0x1010);
    std::uint8_t value = 0;
    expect_request_failures(
        f1010.device, kIndex,
        {
            {"1010 GetChargingControl", 0,
             [&] { return f1010.feature->GetChargingControl(value); }},
            {"1010 SetChargingControl", 1, [&] { return f1010.feature->SetChargingControl(1); }},
        });
}

} // namespace
} // namespace ffbtest::features
