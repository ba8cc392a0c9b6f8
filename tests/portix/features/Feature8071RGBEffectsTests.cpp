// RGB effects (0x8071): information records, the seven-page record, effects
// by position, the pass-through functions and the three notifications.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/power_lighting/Feature8071RGBEffects.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Rgb = IIFeature8071RGBEffects;

// Feature index at which the fixture installs 0x8071. Every expected request frame and injected
// notification in this file addresses it.
constexpr std::uint8_t kIndex = 8;

// Each test or loop pass builds its own Fixture, so scripted replies and recorded requests never
// carry over from one case to the next.
struct Fixture {
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<Feature8071RGBEffects> feature =
        device->make<Feature8071RGBEffects>(0x8071, kIndex);
};

// Page p of the paged record: byte n is p * 0x10 + n.
Bytes page(int p) {
    // Sixteen bytes each: the high nibble gives the page and the low nibble the position, so any
    // decoded value can be traced back. For example, page(2) byte 5 is 0x25 and page(6) byte 14 is
    // 0x6E.
    Bytes b(16);
    for (std::size_t n = 0; n < b.size(); ++n) {
        b[n] = static_cast<Byte>(p * 0x10 + n);
    }
    return b;
}

// The seven replies GetPagedInfo consumes, pages 0 to 6 in request order.
std::vector<Bytes> pages() {
    std::vector<Bytes> out;
    for (int p = 0; p < 7; ++p) {
        out.push_back(page(p));
    }
    return out;
}

TEST(RGBEffectsFeature, RequestFrames) {
    Rgb::RgbEffectsInfo info;
    Rgb::RgbClusterInfo cluster;
    Rgb::RgbEffectInfo effect;
    Rgb::WordQuartet quartet;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::pair<std::uint16_t, std::uint16_t> pair;
    Byte out = 0;
    expect_frames<Feature8071RGBEffects>(
        0x8071, kIndex,
        {
            {"GetInfo",
             [&](auto& f) { return f.GetInfo(info); },
             {{}},
             {request_frame(kIndex, 0, {0xFF, 0xFF, 0x00})}},
            {"GetRgbClusterInfo(2)",
             [&](auto& f) { return f.GetRgbClusterInfo(2, cluster); },
             {{2}},
             {request_frame(kIndex, 0, {0x02, 0xFF, 0x00})}},
            {"GetRgbClusterEffectInfo(2, 3)",
             [&](auto& f) { return f.GetRgbClusterEffectInfo(2, 3, effect); },
             {{}},
             {request_frame(kIndex, 0, {0x02, 0x03, 0x00, 0x00})}},
            {"SetEffectByIndex(1, 2, A1 A2)",
             [](auto& f) {
                 // The function 1 frame carries the cluster, then the effect index, then the extra
                 // bytes unchanged.
                 return f.SetEffectByIndex(1, 2, {0xA1, 0xA2});
             },
             {{}},
             {request_frame(kIndex, 1, {0x01, 0x02, 0xA1, 0xA2})}},
            {"SetEffectByIndex_Async(1, 2)",
             [](auto& f) {
                 // get_in_time waits on the returned future and throws if the request failed, so
                 // reaching the return means the frame was sent and answered.
                 get_in_time(f.SetEffectByIndex_Async(1, 2, {}));
                 return true;
             },
             {{}},
             {request_frame(kIndex, 1, {0x01, 0x02})}},
            {"GetSettingsById(0x1234)",
             [&](auto& f) {
                 // The read goes to function 3 with a leading 0x00, then the id big-endian: 0x1234
                 // gives 0x12, 0x34. All seven outputs share one byte because only the frame is
                 // checked here.
                 return f.GetSettingsById(0x1234, &out, &out, &out, &out, &out, &out, &out);
             },
             {{}},
             {request_frame(kIndex, 3, {0x00, 0x12, 0x34})}},
            {"SetSettingsById(0x1234, 1..7)",
             [](auto& f) {
                 // The write form of function 3 starts with 0x01, then the id, then the seven
                 // values in order.
                 return f.SetSettingsById(0x1234, {1, 2, 3, 4, 5, 6, 7});
             },
             {{}},
             {request_frame(kIndex, 3, {0x01, 0x12, 0x34, 1, 2, 3, 4, 5, 6, 7})}},
            {"GetBytePair",
             [&](auto& f) { return f.GetBytePair(a, b); },
             {{}},
             {request_frame(kIndex, 5, {0x00})}},
            {"SetBytePair(4, 5)",
             [](auto& f) { return f.SetBytePair(4, 5); },
             {{}},
             {request_frame(kIndex, 5, {0x01, 0x04, 0x05})}},
            {"GetWordQuartet(6, 7)",
             [&](auto& f) { return f.GetWordQuartet(6, 7, quartet); },
             {{}},
             {request_frame(kIndex, 4, {0x00, 0x06, 0x07})}},
            {"SetTwoBytes(8, 9)",
             [](auto& f) { return f.SetTwoBytes(8, 9); },
             {{}},
             {request_frame(kIndex, 2, {0x08, 0x09})}},
            {"GetWordTriple",
             [&](auto& f) { return f.GetWordTriple(a, pair); },
             {{}},
             {request_frame(kIndex, 7, {0x00})}},
            {"SetWordTriple(0x1234, 0x5678, 0x9ABC)",
             [](auto& f) {
                 // The frame starts with 0x01, then the three words big-endian: 0x1234, 0x5678 and
                 // 0x9ABC become six bytes.
                 return f.SetWordTriple(0x1234, {0x5678, 0x9ABC});
             },
             {{}},
             {request_frame(kIndex, 7, {0x01, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC})}},
            {"GetByteSetting",
             [&](auto& f) { return f.GetByteSetting(a); },
             {{}},
             {request_frame(kIndex, 8, {0x00})}},
            {"SetByteSetting(3)",
             [](auto& f) { return f.SetByteSetting(3); },
             {{}},
             {request_frame(kIndex, 8, {0x01, 0x03})}},
            {"SetIndexedWord(3, 0x0102)",
             [](auto& f) { return f.SetIndexedWord(3, 0x0102); },
             {{}},
             {request_frame(kIndex, 6, {0x03, 0x00, 0x01, 0x02})}},
        });
}

TEST(RGBEffectsFeature, DecodesReplies) {
    Fixture f;
    const Bytes p = page(0);
    // Replies in call order. Page 0 answers every call except the cluster query, whose reply must
    // echo cluster 2 to be accepted.
    f.device->script_payloads({p, {0x02, 0x00, 0x12, 0x34, 0x56, 0x78}, p, p, p, p, p, p, p});
    Rgb::RgbEffectsInfo info;
    ASSERT_TRUE(f.feature->GetInfo(info));
    // GetInfo reads reply byte 2, big-endian words from bytes 3–4 and 5–6, then byte 7. With page
    // 0 these are 0x02, 0x0304, 0x0506 and 0x07.
    EXPECT_EQ(info.first, 0x02);
    EXPECT_EQ(info.second, 0x0304);
    EXPECT_EQ(info.third, 0x0506);
    EXPECT_EQ(info.fourth, 0x07);

    Rgb::RgbClusterInfo cluster;
    ASSERT_TRUE(f.feature->GetRgbClusterInfo(2, cluster));
    // Byte 0 is the echoed cluster and bytes 2–3 form a big-endian word; bytes 4 and 5 are taken
    // singly. Byte 1 is not decoded.
    EXPECT_EQ(
        std::vector<int>({cluster.clusterIndex, cluster.first, cluster.second, cluster.third}),
        std::vector<int>({2, 0x1234, 0x56, 0x78}));

    Rgb::RgbEffectInfo effect;
    ASSERT_TRUE(f.feature->GetRgbClusterEffectInfo(0, 0, effect));
    // The effect fields are big-endian words from bytes 2–3, 4–5 and 6–7 of the reply.
    EXPECT_EQ(effect.effectId, 0x0203);
    EXPECT_EQ(effect.first, 0x0405);
    EXPECT_EQ(effect.second, 0x0607);

    Byte o[7] = {};
    // The seven outputs take reply bytes 3 to 9 in order.
    ASSERT_TRUE(f.feature->GetSettingsById(1, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6]));
    EXPECT_EQ(Bytes(o, o + 7), (Bytes{3, 4, 5, 6, 7, 8, 9}));

    std::int32_t a = 0;
    std::int32_t b = 0;
    // Bytes 1 and 2 of page 0.
    ASSERT_TRUE(f.feature->GetBytePair(a, b));
    EXPECT_EQ(std::vector<int>({a, b}), std::vector<int>({1, 2}));
    Rgb::WordQuartet q;
    // Four big-endian words from reply bytes 3 to 10.
    ASSERT_TRUE(f.feature->GetWordQuartet(0, 0, q));
    EXPECT_EQ(std::vector<int>({q.w0, q.w1, q.w2, q.w3}),
              std::vector<int>({0x0304, 0x0506, 0x0708, 0x090A}));
    std::pair<std::uint16_t, std::uint16_t> pair;
    // A word from bytes 1–2 goes into the first output, then the pair comes from bytes 3–4 and
    // 5–6.
    ASSERT_TRUE(f.feature->GetWordTriple(a, pair));
    EXPECT_EQ(a, 0x0102);
    EXPECT_EQ(pair, (std::pair<std::uint16_t, std::uint16_t>{0x0304, 0x0506}));
    // Reply byte 1.
    ASSERT_TRUE(f.feature->GetByteSetting(a));
    EXPECT_EQ(a, 1);
}

TEST(RGBEffectsFeature, SettingsByIdFillWhatTheReplyCarries) {
    // A reply under six bytes fails and writes nothing. Six to nine bytes fill only the first
    // three outputs from bytes 3–5, and ten bytes fill all seven. Unwritten outputs keep the 0xEE
    // they start with.
    struct Case {
        const char* what;
        Bytes reply;
        bool ok;
        Bytes out;
    } cases[] = {
        {"five bytes", {0, 1, 2, 3, 4}, false, Bytes(7, 0xEE)},
        {"six bytes", {0, 1, 2, 3, 4, 5}, true, {3, 4, 5, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"nine bytes", {0, 1, 2, 3, 4, 5, 6, 7, 8}, true, {3, 4, 5, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"ten bytes", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, {3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // The reply is scripted with exact_reply so its length is the one each case names.
        f.device->script(exact_reply(c.reply));
        Bytes o(7, 0xEE);
        // The error code is reset before the call so the check below shows a short reply sets no
        // error code, even when the call returns false.
        set_last_error_code(ErrorCode::Success);
        EXPECT_EQ(f.feature->GetSettingsById(1, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6]),
                  c.ok);
        EXPECT_EQ(o, c.out);
        EXPECT_EQ(last_error_status().code, ErrorCode::Success);
    }
}

// A cluster reply fails when it echoes a different cluster (CommandResponseInvalid) or is too
// short (CommandResponseTooShort).
TEST(RGBEffectsFeature, ClusterRepliesAreChecked) {
    struct Case {
        const char* what;
        FakeOutcome reply;
        ErrorCode error;
    } cases[] = {
        {"another cluster", FakeOutcome::payload({3, 0, 1, 2, 3, 4}),
         ErrorCode::CommandResponseInvalid},
        {"five bytes", exact_reply({2, 0, 1, 2, 3}), ErrorCode::CommandResponseTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script(c.reply);
        // Starting from nines shows what a failure writes: the requested cluster index, and zeros
        // in the first two fields.
        Rgb::RgbClusterInfo cluster{9, 9, 9, 9};
        EXPECT_FALSE(f.feature->GetRgbClusterInfo(2, cluster));
        EXPECT_EQ(last_error_status().code, c.error);
        EXPECT_EQ(cluster.clusterIndex, 2);
        EXPECT_EQ(cluster.first, 0);
        EXPECT_EQ(cluster.second, 0);
    }
    Fixture f;
    // A three-byte effect reply is too short, and the failed call sets effectId to -1.
    f.device->script(exact_reply({0, 0, 1}));
    Rgb::RgbEffectInfo effect{5, 5, 5};
    EXPECT_FALSE(f.feature->GetRgbClusterEffectInfo(0, 0, effect));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(effect.effectId, -1);
}

TEST(RGBEffectsFeature, ThePagedRecordComesFromSevenPages) {
    Fixture f;
    f.device->script_payloads(pages());
    Rgb::PagedInfo info;
    // The selectors go out in every page request and come back unchanged in the record.
    info.firstSelector = 0x21;
    info.secondSelector = 0x42;
    ASSERT_TRUE(f.feature->GetPagedInfo(info));
    std::vector<Bytes> expected;
    // Each page request is function 0 carrying 0xFF, the first selector, 0x01, the second selector
    // and the page number 0 to 6.
    for (Byte p = 0; p < 7; ++p) {
        expected.push_back(request_frame(kIndex, 0, {0xFF, 0x21, 0x01, 0x42, p}));
    }
    EXPECT_EQ(f.device->frames(), expected);
    EXPECT_EQ(info.firstSelector, 0x21);
    EXPECT_EQ(info.secondSelector, 0x42);
    // Page 0 supplies a byte from reply byte 5 and words from bytes 6–7 and 8–9.
    EXPECT_EQ(info.page0Byte0, 0x05);
    EXPECT_EQ(info.page0Word1, 0x0607);
    EXPECT_EQ(info.page0Word3, 0x0809);
    // Page 1 supplies words starting at reply bytes 5, 7 and 9, then byte 11 (0x1B).
    EXPECT_EQ(info.page1Word0, 0x1516);
    EXPECT_EQ(info.page1Word2, 0x1718);
    EXPECT_EQ(info.page1Word4, 0x191A);
    EXPECT_EQ(info.page1Byte6, 0x1B);
    // page2 copies reply bytes 5–15 of page 2, so index 10 is byte 15 (0x2F). page3 also starts at
    // byte 5, giving 0x39 at index 4.
    EXPECT_EQ(info.page2[0], 0x25);
    EXPECT_EQ(info.page2[10], 0x2F);
    EXPECT_EQ(info.page3[4], 0x39);
    // Reply bytes 5-15 of pages 4 and 5, then 5-14 of page 6.
    EXPECT_EQ(info.pages4to6[0], 0x45);
    EXPECT_EQ(info.pages4to6[10], 0x4F);
    // Index 11 is the first byte of page 5 (0x55) and index 22 the first byte of page 6 (0x65).
    // Index 31 is page 6 byte 14, which is 0x6E.
    EXPECT_EQ(info.pages4to6[11], 0x55);
    EXPECT_EQ(info.pages4to6[22], 0x65);
    EXPECT_EQ(info.pages4to6[31], 0x6E);
}

TEST(RGBEffectsFeature, APagedRecordStopsAtTheFirstFailedPage) {
    Fixture f;
    auto replies = pages();
    replies.resize(3);
    f.device->script_payloads(replies);
    // Device error 5 on the fourth request is reported as Vxp20NotAllowed and ends the sequence,
    // so no fifth request goes out.
    f.device->script(FakeOutcome::device_error(5));
    Rgb::PagedInfo info;
    // The sentinel shows nothing is stored until all seven pages have arrived, even though page 0
    // came back intact.
    info.page0Byte0 = 0x77;
    EXPECT_FALSE(f.feature->GetPagedInfo(info));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20NotAllowed);
    EXPECT_EQ(f.device->frames().size(), 4u);
    EXPECT_EQ(info.page0Byte0, 0x77) << "untouched";

    Fixture g;
    g.device->script_payloads({page(0)});
    // A three-byte page 1 fails as too short and again leaves the record as it was.
    g.device->script(exact_reply({0, 1, 2}));
    EXPECT_FALSE(g.feature->GetPagedInfo(info));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(info.page0Byte0, 0x77);
}

// Five-byte pages are accepted, but none reaches byte 5 where the data starts. The fields
// therefore end up zero rather than holding the 0x77 placed in them, and the 0x99 at byte 4 is
// never read.
TEST(RGBEffectsFeature, ShortPagesFillOnlyWhatTheyCarry) {
    Fixture f;
    for (int p = 0; p < 7; ++p) {
        f.device->script(exact_reply({static_cast<Byte>(p), 1, 2, 3, 0x99}));
    }
    Rgb::PagedInfo info;
    info.page2.fill(0x77);
    info.pages4to6.fill(0x77);
    ASSERT_TRUE(f.feature->GetPagedInfo(info));
    EXPECT_EQ(info.page0Byte0, 0);
    EXPECT_EQ(info.page0Word1, 0);
    EXPECT_EQ(info.page2, (std::array<std::uint8_t, 11>{}));
    EXPECT_EQ(info.pages4to6, (std::array<std::uint8_t, 32>{}));
}

TEST(RGBEffectsFeature, TheAsynchronousEffectSupersedesOneForTheSameCluster) {
    Fixture f;
    // Device error 5 makes the asynchronous call's future throw PortixExceptionVxp20NotAllowed.
    f.device->script(FakeOutcome::device_error(5));
    auto failed = f.feature->SetEffectByIndex_Async(1, 1, {});
    EXPECT_THROW(get_in_time(failed), PortixExceptionVxp20NotAllowed);
    // The request carries a check that matches two payloads when their first byte, the cluster,
    // agrees, whatever follows. Different clusters or empty payloads do not match.
    const auto r = f.device->requests().at(0);
    ASSERT_TRUE(r.has_check);
    EXPECT_TRUE(r.check({1, 0}, {1, 5}));
    EXPECT_FALSE(r.check({1, 0}, {2, 0}));
    EXPECT_FALSE(r.check({}, {}));
}

TEST(RGBEffectsFeature, TheTriggerWaitsForItsWrite) {
    Fixture f;
    // SendTrigger sends function 9 with no parameters through send_async and returns true.
    EXPECT_TRUE(f.feature->SendTrigger());
    ASSERT_EQ(f.device->requests().size(), 1u);
    EXPECT_EQ(f.device->requests()[0].frame, request_frame(kIndex, 9));
    EXPECT_TRUE(f.device->requests()[0].via_send_async);
}

TEST(RGBEffectsFeature, Events) {
    struct Probe : EventProbe<Rgb::Report> {
        std::vector<std::string> calls;
        // Each callback records its name and payload size, so the order and lengths of all calls
        // can be compared at once.
        void onSyncReport(const std::vector<Byte>& p) override { note("sync", p); }
        void onUserActivity(const std::vector<Byte>& p) override { note("activity", p); }
        void onRGBClusterChanged(const std::vector<Byte>& p) override { note("cluster", p); }
        void note(const char* what, const std::vector<Byte>& p) {
            calls.push_back(std::string(what) + " " + std::to_string(p.size()));
        }
    };
    Fixture f;
    Probe probe;
    probe.attach(f.feature);
    const Bytes sixteen(16, 1);
    // Of the two 16-byte notifications on functions 2 and 3, only one reaches a callback: the
    // cluster change.
    f.device->inject_notification(kIndex, 2, sixteen);
    f.device->inject_notification(kIndex, 3, sixteen);
    // These reports are dispatched directly. Report 0 goes to onSyncReport and report 1 to
    // onUserActivity, but the three-byte report 1 is dropped.
    f.feature->dispatch_report(0, {1, 2, 3, 4});
    f.feature->dispatch_report(1, {1, 2, 3, 4, 5});
    f.feature->dispatch_report(1, {1, 2, 3});
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"cluster 16", "sync 4", "activity 5"}));
    // The probe records its labels in the same order as the calls.
    EXPECT_EQ(probe.labels->labels(),
              (std::vector<std::string>{"IFeature8071RGBEffects::Report::onRGBClusterChanged",
                                        "IFeature8071RGBEffects::Report::onSyncReport",
                                        "IFeature8071RGBEffects::Report::onUserActivity"}));
}

TEST(RGBEffectsFeature, RequestFailuresPassThrough) {
    Fixture f;
    Rgb::RgbEffectsInfo info;
    Rgb::RgbClusterInfo cluster;
    Rgb::RgbEffectInfo effect;
    Rgb::PagedInfo paged;
    Rgb::WordQuartet quartet;
    std::int32_t a = 0;
    std::pair<std::uint16_t, std::uint16_t> pair;
    Byte out = 0;
    // Each entry names a call and the function number its failing request uses. GetPagedInfo fails
    // on its first page, which is function 0.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetInfo", 0, [&] { return f.feature->GetInfo(info); }},
            {"GetRgbClusterInfo", 0, [&] { return f.feature->GetRgbClusterInfo(0, cluster); }},
            {"GetRgbClusterEffectInfo", 0,
             [&] { return f.feature->GetRgbClusterEffectInfo(0, 0, effect); }},
            {"GetPagedInfo, page 0", 0, [&] { return f.feature->GetPagedInfo(paged); }},
            {"SetEffectByIndex", 1, [&] { return f.feature->SetEffectByIndex(0, 0, {}); }},
            {"GetSettingsById", 3,
             [&] {
                 return f.feature->GetSettingsById(1, &out, &out, &out, &out, &out, &out, &out);
             }},
            {"SetSettingsById", 3, [&] { return f.feature->SetSettingsById(1, {}); }},
            {"GetBytePair", 5, [&] { return f.feature->GetBytePair(a, a); }},
            {"SetBytePair", 5, [&] { return f.feature->SetBytePair(1, 1); }},
            {"GetWordQuartet", 4, [&] { return f.feature->GetWordQuartet(1, 1, quartet); }},
            {"SetTwoBytes", 2, [&] { return f.feature->SetTwoBytes(1, 1); }},
            {"GetWordTriple", 7, [&] { return f.feature->GetWordTriple(a, pair); }},
            {"SetWordTriple", 7, [&] { return f.feature->SetWordTriple(1, pair); }},
            {"GetByteSetting", 8, [&] { return f.feature->GetByteSetting(a); }},
            {"SetByteSetting", 8, [&] { return f.feature->SetByteSetting(1); }},
            {"SetIndexedWord", 6, [&] { return f.feature->SetIndexedWord(1, 1); }},
        });
}

} // namespace
} // namespace ffbtest::features
