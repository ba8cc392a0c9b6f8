// Mode status (0x8090), mouse button spy (0x8110) and latency monitoring
// (0x8111): byte pass-through requests, the remapping and limit checks, and
// their events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/gaming_audio/Feature8090ModeStatus.hpp"
#include "features/gaming_audio/Feature8110MouseButtonSpy.hpp"
#include "features/gaming_audio/Feature8111LatencyMonitoring.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Latency = IIFeature8111LatencyMonitoring;

// Feature index every fixture here registers its feature under; request frames and injected
// notifications must carry it to reach the feature.
constexpr std::uint8_t kIndex = 6;

// Gives each test a fresh fake device and one feature of type F made by it at kIndex. device is
// declared before feature, and members initialise in declaration order, so device already exists
// when the constructor's initialiser calls make on it; swapping the two declarations would
// dereference an empty pointer.
template <class F>
struct Fixture {
    explicit Fixture(int id) : feature(device->make<F>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<F> feature;
};

// Returns the bytes first+1 up to 16, one per index from first to 15: identity_from(0) is 01 to 10
// hex, identity_from(2) is 03 to 10, and any first of 16 or more gives an empty list.
Bytes identity_from(std::size_t first) {
    Bytes b;
    for (std::size_t i = first; i < 16; ++i) {
        b.push_back(static_cast<Byte>(i + 1));
    }
    return b;
}

// Each table row names a call, the replies scripted for it ({{}} is one empty payload) and the
// exact frames the call must send; the number after kIndex in request_frame differs per method.
TEST(ModeStatusAndMouseMonitoring, RequestFrames) {
    std::array<Byte, 2> pair{};
    expect_frames<Feature8090ModeStatus>(0x8090, kIndex,
                                         {
                                             {"GetModeStatus",
                                              [&](auto& f) { return f.GetModeStatus(pair); },
                                              {{}},
                                              {request_frame(kIndex, 0)}},
                                             {"SetModeStatus(01 02 03 04)",
                                              [](auto& f) {
                                                  return f.SetModeStatus({1, 2, 3, 4});
                                              },
                                              {{}},
                                              {request_frame(kIndex, 1, {1, 2, 3, 4})}},
                                             {"GetModeStatusInfo",
                                              [&](auto& f) { return f.GetModeStatusInfo(pair); },
                                              {{}},
                                              {request_frame(kIndex, 2)}},
                                         });

    int count = 0;
    Bytes map;
    // SetRemapping pads a short map to sixteen entries with the identity for the rest: 05 06 goes
    // out as 05 06 followed by identity_from(2), that is 03 up to 10, so buttons past the given
    // entries keep their own number.
    Bytes remapped{0x05, 0x06};
    auto tail = identity_from(2);
    remapped.insert(remapped.end(), tail.begin(), tail.end());
    // One entry more than the sixteen a request holds; the expected frame shows the seventeenth is
    // dropped rather than the call rejected.
    Bytes seventeen(17, 0x09);
    expect_frames<Feature8110MouseButtonSpy>(
        0x8110, kIndex,
        {
            {"GetButtonCount",
             [&](auto& f) { return f.GetButtonCount(&count); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"StartSpy", [](auto& f) { return f.StartSpy(); }, {{}}, {request_frame(kIndex, 1)}},
            {"StopSpy", [](auto& f) { return f.StopSpy(); }, {{}}, {request_frame(kIndex, 2)}},
            {"GetRemapping",
             [&](auto& f) { return f.GetRemapping(map); },
             {{}},
             {request_frame(kIndex, 3)}},
            {"SetRemapping(05 06)",
             [](auto& f) {
                 return f.SetRemapping({0x05, 0x06});
             },
             {{}},
             {request_frame(kIndex, 4, remapped)}},
            {"SetRemapping(empty) is the identity",
             [](auto& f) { return f.SetRemapping({}); },
             {{}},
             {request_frame(kIndex, 4, identity_from(0))}},
            {"SetRemapping(17 entries) sends sixteen",
             [&](auto& f) { return f.SetRemapping(seventeen); },
             {{}},
             {request_frame(kIndex, 4, Bytes(16, 0x09))}},
        });

    std::array<Byte, 3> state{};
    expect_frames<Feature8111LatencyMonitoring>(
        0x8111, kIndex,
        {
            {"GetMonitoringState",
             [&](auto& f) { return f.GetMonitoringState(state); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"SetMonitoring(on, 3, 10..60)",
             [](auto& f) {
                 // The payload is the enable flag, the count byte, then the six limits one byte
                 // each: 10, 20 ... 60 become 0A 14 1E 28 32 3C.
                 return f.SetMonitoring(true, 3, {10, 20, 30, 40, 50, 60});
             },
             {{}},
             {request_frame(kIndex, 1, {0x01, 0x03, 0x0A, 0x14, 0x1E, 0x28, 0x32, 0x3C})}},
            {"SetMonitoring(off, 7, none)",
             [](auto& f) { return f.SetMonitoring(false, 7, {}); },
             {{}},
             {request_frame(kIndex, 1, {0x00, 0x07, 0, 0, 0, 0, 0, 0})}},
            {"SetMonitoring(off, 1, 0x101 0x202): low bytes only",
             [](auto& f) {
                 // Limits are cut to their low byte: 0x101 is sent as 01 and 0x202 as 02, and the
                 // four unused slots are zero.
                 return f.SetMonitoring(false, 1, {0x101, 0x202});
             },
             {{}},
             {request_frame(kIndex, 1, {0x00, 0x01, 0x01, 0x02, 0, 0, 0, 0})}},
        });
}

TEST(ModeStatusAndMouseMonitoring, DecodesReplies) {
    Fixture<Feature8090ModeStatus> m(0x8090);
    // Replies are consumed in call order: 0A 0B answers GetModeStatus and 0C 0D answers
    // GetModeStatusInfo.
    m.device->script_payloads({{0x0A, 0x0B}, {0x0C, 0x0D}});
    std::array<Byte, 2> pair{};
    ASSERT_TRUE(m.feature->GetModeStatus(pair));
    EXPECT_EQ(pair, (std::array<Byte, 2>{0x0A, 0x0B}));
    ASSERT_TRUE(m.feature->GetModeStatusInfo(pair));
    EXPECT_EQ(pair, (std::array<Byte, 2>{0x0C, 0x0D}));

    Fixture<Feature8110MouseButtonSpy> s(0x8110);
    s.device->script_payloads({{0x05}, identity_from(0)});
    int count = 0;
    ASSERT_TRUE(s.feature->GetButtonCount(&count));
    EXPECT_EQ(count, 5);
    // The map is tried empty and then holding 40 stale 0xEE entries; both times it ends as exactly
    // the sixteen replied values, so GetRemapping replaces its contents rather than appending or
    // overwriting a prefix. The first pass uses the identity payload scripted above, the second
    // scripts its own.
    for (const std::size_t before : {std::size_t{0}, std::size_t{40}}) {
        Bytes map(before, 0xEE);
        if (before == 40) {
            s.device->script(FakeOutcome::payload(identity_from(0)));
        }
        ASSERT_TRUE(s.feature->GetRemapping(map));
        EXPECT_EQ(map, identity_from(0)) << "exactly sixteen entries";
    }
    // A null count pointer makes the call fail.
    EXPECT_FALSE(s.feature->GetButtonCount(nullptr));

    Fixture<Feature8111LatencyMonitoring> l(0x8111);
    // exact_reply gives a reply of exactly these three bytes, copied in order into state.
    l.device->script(exact_reply({0x01, 0x02, 0x03}));
    std::array<Byte, 3> state{};
    ASSERT_TRUE(l.feature->GetMonitoringState(state));
    EXPECT_EQ(state, (std::array<Byte, 3>{1, 2, 3}));
}

TEST(ModeStatusAndMouseMonitoring, ShortReplies) {
    Fixture<Feature8110MouseButtonSpy> s(0x8110);
    // Fifteen bytes are one short of the sixteen-entry map, so GetRemapping fails with
    // CommandResponseTooShort and leaves map as it was.
    s.device->script(exact_reply(Bytes(15, 1)));
    Bytes map{0x42};
    EXPECT_FALSE(s.feature->GetRemapping(map));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(map, Bytes{0x42});
    // SetRemapping checks the length of its reply the same way and fails with the same code.
    s.device->script(exact_reply(Bytes(15, 1)));
    EXPECT_FALSE(s.feature->SetRemapping({}));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
}

// SetMonitoring validates the list before any request: enabling needs exactly six limits,
// disabling takes at most six, and neighbours must strictly ascend by full value. The low-byte
// case shows this, since 0x504 followed by 0x05 is rejected even though the bytes it would send,
// 00 to 05, ascend.
TEST(ModeStatusAndMouseMonitoring, LimitListsAreCheckedBeforeSending) {
    struct Case {
        const char* what;
        bool enable;
        std::vector<std::uint32_t> limits;
    } cases[] = {
        {"enabling with five limits", true, {10, 20, 30, 40, 50}},
        {"enabling with seven limits", true, {1, 2, 3, 4, 5, 6, 7}},
        {"equal neighbours", false, {10, 10}},
        {"descending", true, {10, 20, 30, 40, 60, 50}},
        {"ascending in the low byte only", true, {0x100, 0x201, 0x302, 0x403, 0x504, 0x05}},
        {"disabling with seven limits: no room in the request", false, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Feature8111LatencyMonitoring> l(0x8111);
        // Failure is planted first so the expectation below proves a rejected list leaves the last
        // error untouched, and the empty frame list proves nothing was sent.
        set_last_error_code(ErrorCode::Failure);
        EXPECT_FALSE(l.feature->SetMonitoring(c.enable, 1, c.limits));
        EXPECT_TRUE(l.device->frames().empty());
        EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
    }
    Fixture<Feature8111LatencyMonitoring> l(0x8111);
    l.device->script_payloads({{}});
    // A single limit has no neighbour to compare, so a disabled call with one value passes the
    // checks and reaches the device.
    EXPECT_TRUE(l.feature->SetMonitoring(false, 1, {5})) << "one limit is in order";
}

TEST(ModeStatusAndMouseMonitoring, Events) {
    struct StatusProbe : EventProbe<IIFeature8090ModeStatus::Report> {
        std::vector<Bytes> calls;
        void onStatusReport(Byte a, Byte b, Byte c, Byte d) override {
            calls.push_back({a, b, c, d});
        }
    };
    struct SpyProbe : EventProbe<IIFeature8110MouseButtonSpy::Report> {
        std::vector<int> calls;
        void onButtonReport(unsigned short buttons) override { calls.push_back(buttons); }
    };
    struct LatencyProbe : EventProbe<Latency::Report> {
        std::vector<std::vector<int>> calls;
        void onLatencyEvent(const Latency::LatencyEventInfo& i) override {
            calls.push_back(
                {i.value0, i.value1, i.value2, i.value3, i.value4, i.value5, i.value6, i.value7});
        }
    };
    Fixture<Feature8090ModeStatus> m(0x8090);
    StatusProbe sp;
    sp.attach(m.feature);
    m.device->inject_notification(kIndex, 0, {0x0A, 0x0B, 0x0C, 0x0D});
    // The same bytes under function 1 are not a status report, so no call follows.
    m.device->inject_notification(kIndex, 1, {0x0A, 0x0B, 0x0C, 0x0D});
    // A one-byte report is dropped, while two bytes are enough: the missing third and fourth bytes
    // read as zero, as the expected second call shows.
    m.feature->dispatch_report(0, {0x01});
    m.feature->dispatch_report(0, {0x01, 0x02}); // bytes 2 and 3 missing: read as 0
    EXPECT_EQ(sp.calls, (std::vector<Bytes>{{0x0A, 0x0B, 0x0C, 0x0D}, {0x01, 0x02, 0, 0}}));
    EXPECT_EQ(sp.labels->labels(),
              std::vector<std::string>(2, "Feature8090ModeStatus::Report::onStatusReport"));

    Fixture<Feature8110MouseButtonSpy> s(0x8110);
    SpyProbe bp;
    bp.attach(s.feature);
    // Eight bytes give one call whose value joins the first two bytes high byte first: 01 02 is
    // 0x0102, the 258 expected below. The seven-byte report and the function 1 report yield
    // nothing.
    s.feature->dispatch_report(0, {0x01, 0x02, 0, 0, 0, 0, 0, 0});
    s.feature->dispatch_report(0, {0x01, 0x02, 0, 0, 0, 0, 0});
    s.feature->dispatch_report(1, {0x01, 0x02, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(bp.calls, std::vector<int>{258});
    EXPECT_EQ(bp.labels->labels(),
              std::vector<std::string>{"Feature8110MouseButtonSpy::Report::onButtonReport"});

    Fixture<Feature8111LatencyMonitoring> l(0x8111);
    LatencyProbe lp;
    lp.attach(l.feature);
    Bytes values;
    // Eight big-endian pairs 00 01 ... 00 08 make a 16-byte report, decoded into value0..value7 as
    // 1..8; the same bytes less the last one are dropped entirely.
    for (Byte v = 1; v <= 8; ++v) {
        values.insert(values.end(), {0x00, v});
    }
    l.device->inject_notification(kIndex, 0, values);
    l.feature->dispatch_report(0, Bytes(values.begin(), values.end() - 1));
    EXPECT_EQ(lp.calls, (std::vector<std::vector<int>>{{1, 2, 3, 4, 5, 6, 7, 8}}));
    EXPECT_EQ(lp.labels->labels(),
              std::vector<std::string>{"Feature8111LatencyMonitoring::Report::onLatencyEvent"});
}

// Each row pairs a call with the function number of the request it sends, which
// expect_request_failures makes fail so the call's own failure can be checked.
TEST(ModeStatusAndMouseMonitoring, RequestFailuresPassThrough) {
    std::array<Byte, 2> pair{};
    Fixture<Feature8090ModeStatus> m(0x8090);
    expect_request_failures(
        m.device, kIndex,
        {
            {"GetModeStatus", 0, [&] { return m.feature->GetModeStatus(pair); }},
            {"SetModeStatus", 1, [&] { return m.feature->SetModeStatus({}); }},
            {"GetModeStatusInfo", 2, [&] { return m.feature->GetModeStatusInfo(pair); }},
        });
    int count = 0;
    Bytes map;
    Fixture<Feature8110MouseButtonSpy> s(0x8110);
    expect_request_failures(
        s.device, kIndex,
        {
            {"GetButtonCount", 0, [&] { return s.feature->GetButtonCount(&count); }},
            {"StartSpy", 1, [&] { return s.feature->StartSpy(); }},
            {"StopSpy", 2, [&] { return s.feature->StopSpy(); }},
            {"GetRemapping", 3, [&] { return s.feature->GetRemapping(map); }},
            {"SetRemapping", 4, [&] { return s.feature->SetRemapping(map); }},
        });
    std::array<Byte, 3> state{};
    Fixture<Feature8111LatencyMonitoring> l(0x8111);
    // SetMonitoring is called disabled with no limits, a list that passes the checks, so the
    // request really goes out and can fail.
    expect_request_failures(
        l.device, kIndex,
        {
            {"GetMonitoringState", 0, [&] { return l.feature->GetMonitoringState(state); }},
            {"SetMonitoring", 1, [&] { return l.feature->SetMonitoring(false, 0, {}); }},
        });
}

} // namespace
} // namespace ffbtest::features
