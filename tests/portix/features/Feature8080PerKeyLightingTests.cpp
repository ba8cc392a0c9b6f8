// Per-key lighting (0x8080): key colours read page by page and written in
// chunks of fourteen, synchronously and asynchronously, and the two device
// models with firmware quirks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/power_lighting/Feature8080PerKeyLighting.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using PerKey = IIFeature8080PerKeyLighting;
using Keys = std::vector<PerKey::KeyColor>;

constexpr std::uint8_t kIndex = 12;

struct Fixture {
    // Product 0x1234 is a model without either quirk, as the ModelQuirks cases show for group 64.
    explicit Fixture(int product_id = 0x1234) { device->set_product_id(product_id); }
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<Feature8080PerKeyLighting> feature =
        device->make<Feature8080PerKeyLighting>(0x8080, kIndex);
};

// Key i gets id i + 1, so keys(0, n) never has id 0, and its colours are i, 0x20 and 0x30. For
// example, keys(14, 2) gives ids 15 and 16.
Keys keys(std::size_t first, std::size_t count) {
    Keys out;
    for (std::size_t i = first; i < first + count; ++i) {
        out.push_back({static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i), 0x20, 0x30});
    }
    return out;
}

// Builds the body of a colour write: group and key count as big-endian 16-bit values, then four
// bytes per key. For example, chunk(2, keys(0, 2)) is 00 02 00 02 01 00 20 30 02 01 20 30.
Bytes chunk(std::uint16_t group, const Keys& k) {
    Bytes p{static_cast<Byte>(group >> 8), static_cast<Byte>(group),
            static_cast<Byte>(k.size() >> 8), static_cast<Byte>(k.size())};
    for (const auto& e : k) {
        p.insert(p.end(), {e.keyId, e.c1, e.c2, e.c3});
    }
    return p;
}

// Function numbers in the frames are 0 info, 1 group info, 2 colour page, 3 colour write, 4 one
// colour for all keys and 5 flush. The third field of a case lists the payloads scripted for its
// requests. GetKeyColors reads the key count first: three keys lead to a page request at offset 0
// with the selector last, and zero keys to no page request.
TEST(PerKeyLightingFeature, RequestFrames) {
    PerKey::PerKeyInfo info;
    PerKey::KeyGroupInfo group;
    Keys colours;
    expect_frames<Feature8080PerKeyLighting>(
        0x8080, kIndex,
        {
            {"GetInfo", [&](auto& f) { return f.GetInfo(info); }, {{}}, {request_frame(kIndex, 0)}},
            {"GetKeyGroupInfo(0x0102)",
             [&](auto& f) { return f.GetKeyGroupInfo(0x0102, group); },
             {{}},
             {request_frame(kIndex, 1, {0x01, 0x02})}},
            {"GetKeyColors(1, selector 5) of three keys",
             [&](auto& f) { return f.GetKeyColors(1, 5, colours); },
             {{0, 3}, {}},
             {request_frame(kIndex, 1, {0x00, 0x01}),
              request_frame(kIndex, 2, {0x00, 0x01, 0x00, 0x00, 0x05})}},
            {"GetKeyColors(1) of no keys",
             [&](auto& f) { return f.GetKeyColors(1, colours); },
             {{0, 0}},
             {request_frame(kIndex, 1, {0x00, 0x01})}},
            {"SetKeyColors(2, empty)",
             [](auto& f) { return f.SetKeyColors(2, {}); },
             {{}},
             {request_frame(kIndex, 3, {0x00, 0x02, 0x00, 0x00})}},
            {"SetKeyColors(2, two keys)",
             [](auto& f) { return f.SetKeyColors(2, keys(0, 2)); },
             {{}},
             {request_frame(kIndex, 3, chunk(2, keys(0, 2)))}},
            {"SetAllKeysToColor(0x0102, 1, 2, 3)",
             [](auto& f) { return f.SetAllKeysToColor(0x0102, 1, 2, 3); },
             {{}},
             {request_frame(kIndex, 4, {0x01, 0x02, 0x01, 0x02, 0x03})}},
            {"Flush(1)",
             [](auto& f) { return f.Flush(1); },
             {{}},
             {request_frame(kIndex, 5, {0x01})}},
            {"Flush()", [](auto& f) { return f.Flush(); }, {{}}, {request_frame(kIndex, 5)}},
            {"SetAllKeysToColorAsync(1, 4, 5, 6)",
             [](auto& f) {
                 // Asynchronous calls are waited for with get_in_time and return true, since only
                 // the sent frame is compared.
                 get_in_time(f.SetAllKeysToColorAsync(1, 4, 5, 6));
                 return true;
             },
             {{}},
             {request_frame(kIndex, 4, {0x00, 0x01, 0x04, 0x05, 0x06})}},
            {"FlushAsync(2)",
             [](auto& f) {
                 get_in_time(f.FlushAsync(2));
                 return true;
             },
             {{}},
             {request_frame(kIndex, 5, {0x02})}},
            {"FlushAsync()",
             [](auto& f) {
                 get_in_time(f.FlushAsync());
                 return true;
             },
             {{}},
             {request_frame(kIndex, 5)}},
        });
}

TEST(PerKeyLightingFeature, WritesThirtyKeysInChunksOfFourteen) {
    Fixture f;
    f.device->script_payloads({{}, {}, {}});
    const auto all = keys(0, 30);
    // Thirty keys go out as 14 + 14 + 2 in key order, each chunk with its own header of group 7
    // and its own count.
    ASSERT_TRUE(f.feature->SetKeyColors(7, all));
    EXPECT_EQ(f.device->frames(),
              (std::vector<Bytes>{request_frame(kIndex, 3, chunk(7, keys(0, 14))),
                                  request_frame(kIndex, 3, chunk(7, keys(14, 14))),
                                  request_frame(kIndex, 3, chunk(7, keys(28, 2)))}));

    Fixture g;
    g.device->script_payloads({{}});
    // The second chunk gets device error 5, reported as Vxp20NotAllowed, and the write stops
    // there.
    g.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(g.feature->SetKeyColors(7, all));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20NotAllowed);
    EXPECT_EQ(g.device->frames().size(), 2u) << "the third chunk is not sent";
}

TEST(PerKeyLightingFeature, AsynchronousWritesQueueTheLastChunkFirst) {
    Fixture f;
    f.device->script_payloads({{}, {}});
    f.device->script(FakeOutcome::device_error(5));
    // The asynchronous write queues chunks from last to first, so the third request, which gets
    // the scripted error, carries keys 0-13.
    auto done = f.feature->SetKeyColorsAsync(7, keys(0, 30));
    // Frames are compared before the future is awaited, so all three chunks must be recorded by
    // the time SetKeyColorsAsync returns.
    EXPECT_EQ(f.device->frames(),
              (std::vector<Bytes>{request_frame(kIndex, 3, chunk(7, keys(28, 2))),
                                  request_frame(kIndex, 3, chunk(7, keys(14, 14))),
                                  request_frame(kIndex, 3, chunk(7, keys(0, 14)))}));
    EXPECT_THROW(get_in_time(done), PortixExceptionVxp20NotAllowed)
        << "the future follows keys 0-13";

    Fixture g;
    g.device->script(FakeOutcome::device_error(5));
    g.device->script_payloads({{}});
    // With 15 keys, the first request is the one-key chunk for key 14, and it gets the error. The
    // future still succeeds because it follows only the chunk of keys 0-13.
    auto ok = g.feature->SetKeyColorsAsync(7, keys(0, 15));
    EXPECT_NO_THROW(get_in_time(ok)) << "a failed later chunk is not reported";

    Fixture h;
    h.device->script_payloads({{}});
    // An empty list still sends one header-only chunk with count 0.
    get_in_time(h.feature->SetKeyColorsAsync(3, {}));
    EXPECT_EQ(h.device->frames(), std::vector<Bytes>{request_frame(kIndex, 3, {0, 3, 0, 0})});
}

TEST(PerKeyLightingFeature, ReadsKeyColoursPageByPage) {
    Fixture f;
    // Twenty keys: a 60-byte page of fourteen entries of which three are
    // empty, then a page of six.
    Bytes first{0, 0, 0, 0};
    for (Byte i = 0; i < 14; ++i) {
        // Key id is 0 for i = 0, 5 and 10; those entries are skipped, leaving 11 of the first
        // page's 14.
        first.insert(first.end(), {static_cast<Byte>(i % 5 == 0 ? 0 : i), 0x11, 0x22, 0x33});
    }
    Bytes second{0, 0, 0, 14};
    for (Byte i = 0; i < 6; ++i) {
        second.insert(second.end(), {static_cast<Byte>(0x40 + i), 1, 2, 3});
    }
    // The group info answer gives 0x0014 = 20 keys. After a page of fourteen entries, the second
    // request asks from offset 14 (0x000E).
    f.device->script_payloads({{0x00, 0x14, 1, 2, 3}, first, second});
    // The vector starts with three entries but ends with only the keys read, so it is replaced
    // rather than appended to.
    Keys colours(3);
    ASSERT_TRUE(f.feature->GetKeyColors(0x0102, 9, colours));
    EXPECT_EQ(f.device->frames(),
              (std::vector<Bytes>{request_frame(kIndex, 1, {0x01, 0x02}),
                                  request_frame(kIndex, 2, {0x01, 0x02, 0x00, 0x00, 0x09}),
                                  request_frame(kIndex, 2, {0x01, 0x02, 0x00, 0x0E, 0x09})}));
    ASSERT_EQ(colours.size(), 11u + 6u);
    EXPECT_EQ(colours[0], (PerKey::KeyColor{1, 0x11, 0x22, 0x33}));
    // colours[0] is entry i = 1 because entry 0 had id 0. Index 11 is the first key of the second
    // page.
    EXPECT_EQ(colours[11], (PerKey::KeyColor{0x40, 1, 2, 3}));
}

// The group info answer gives two keys, and the page must hold each entry asked for. Two four-byte
// entries after the four-byte header need twelve bytes, so eleven fail with
// CommandResponseTooShort. Stray bytes past the second entry are ignored.
TEST(PerKeyLightingFeature, PagesShorterThanTheirChunkFail) {
    struct Case {
        const char* what;
        FakeOutcome page;
        bool ok;
        std::size_t keys;
    } cases[] = {
        {"two keys in a padded report", FakeOutcome::payload({0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}),
         true, 2},
        {"two keys, eleven bytes", exact_reply({0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2}), false, 0},
        {"two keys and part of a third, fifteen bytes",
         exact_reply({0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3}), true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script_payloads({{0x00, 0x02, 0, 0}});
        f.device->script(c.page);
        Keys colours;
        EXPECT_EQ(f.feature->GetKeyColors(1, colours), c.ok);
        EXPECT_EQ(colours.size(), c.keys);
        if (!c.ok) {
            EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
        }
    }

    // A failure on the second page keeps the first page's keys.
    Fixture f;
    // 0x10 = 16 keys: the first page returns fourteen and the second request fails. The fourteen
    // already read stay in colours although the call returns false.
    f.device->script_payloads({{0x00, 0x10, 0, 0}, chunk(0, keys(0, 14))});
    f.device->script(FakeOutcome::device_error(5));
    Keys colours;
    EXPECT_FALSE(f.feature->GetKeyColors(0, colours));
    EXPECT_EQ(colours, keys(0, 14));
}

TEST(PerKeyLightingFeature, GroupInfoAndNegativeKeyCounts) {
    Fixture f;
    // The group answer holds key count 0x0102 (big-endian), then single bytes 3, 4 and 5. The
    // second answer's count 0x8000 is read as the signed value -32768.
    f.device->script_payloads({{0x01, 0x02, 0x03, 0x04, 0x05}, {0x80, 0x00, 0, 0}});
    PerKey::KeyGroupInfo group;
    ASSERT_TRUE(f.feature->GetKeyGroupInfo(1, group));
    EXPECT_EQ(group.keyCount, 0x0102);
    EXPECT_EQ(std::vector<int>({group.first, group.second, group.third}),
              std::vector<int>({3, 4, 5}));
    Keys colours(2);
    ASSERT_TRUE(f.feature->GetKeyColors(1, colours)) << "a count of -32768 reads nothing";
    EXPECT_TRUE(colours.empty());
    // Two frames in all: the group info request of GetKeyGroupInfo and the one inside
    // GetKeyColors. A negative count sends no page request and leaves colours empty.
    EXPECT_EQ(f.device->frames().size(), 2u);

    f.device->script(exact_reply({0x00, 0x01, 0x02}));
    group.keyCount = 5;
    // Three bytes are too short for a group info answer. The failed call leaves group as it was,
    // which keyCount 5 shows.
    EXPECT_FALSE(f.feature->GetKeyGroupInfo(1, group));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(group.keyCount, 5);
}

TEST(PerKeyLightingFeature, ModelQuirks) {
    {
        Fixture f(Feature8080PerKeyLighting::kFirstQuirkProductId);
        // For the first quirk product, first reads 0x0005 although the answer starts 00 07; the
        // next block reads 0x0007 from the same bytes on another model. second and third come from
        // bytes 3-4 and 5-6, past the 0xFF.
        f.device->script_payloads({{0x00, 0x07, 0xFF, 0x01, 0x02, 0x03, 0x04}});
        PerKey::PerKeyInfo info;
        ASSERT_TRUE(f.feature->GetInfo(info));
        EXPECT_EQ(info.first, 0x0005);
        EXPECT_EQ(info.second, 0x0102);
        EXPECT_EQ(info.third, 0x0304);
    }
    {
        Fixture f;
        f.device->script_payloads({{0x00, 0x07}});
        PerKey::PerKeyInfo info;
        ASSERT_TRUE(f.feature->GetInfo(info));
        EXPECT_EQ(info.first, 0x0007);
    }
    // Keys in id order 1, 3, 2, 0.
    const Keys mixed{{1, 1, 1, 1}, {3, 3, 3, 3}, {2, 2, 2, 2}, {0, 0, 0, 0}};
    struct Case {
        const char* what;
        int product;
        std::uint16_t group;
        Keys sent;
    } cases[] = {
        {"second model, group 64",
         Feature8080PerKeyLighting::kSecondQuirkProductId,
         64,
         {{1, 1, 1, 1}, {2, 2, 2, 2}}},
        {"second model, group 65", Feature8080PerKeyLighting::kSecondQuirkProductId, 65, mixed},
        {"another model, group 64", 0x1234, 64, mixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.product);
        f.device->script_payloads({{}, {}});
        // Only the second quirk model with group 64 sends a reduced list (keys 1 and 2, in order).
        // Group 65 and other models send all four unchanged, and the synchronous and asynchronous
        // writes must send the same frame.
        ASSERT_TRUE(f.feature->SetKeyColors(c.group, mixed));
        get_in_time(f.feature->SetKeyColorsAsync(c.group, mixed));
        EXPECT_EQ(f.device->frames(),
                  std::vector<Bytes>(2, request_frame(kIndex, 3, chunk(c.group, c.sent))));
    }
}

TEST(PerKeyLightingFeature, TheAsynchronousColourSupersedesOneWithTheSameFirstByte) {
    Fixture f;
    f.device->script_payloads({{}});
    get_in_time(f.feature->SetAllKeysToColorAsync(1, 2, 3, 4));
    const auto r = f.device->requests().at(0);
    ASSERT_TRUE(r.has_check);
    // The request carries a check function. In these cases it is true when the first bytes match
    // (0 and 0), and false when they differ or the first sequence is empty.
    EXPECT_TRUE(r.check({0, 1}, {0, 2}));
    EXPECT_FALSE(r.check({0, 1}, {1, 1}));
    EXPECT_FALSE(r.check({}, {0}));
    f.device->script_payloads({{}, {}});
    get_in_time(f.feature->FlushAsync());
    get_in_time(f.feature->SetKeyColorsAsync(1, keys(0, 1)));
    // Requests after the first, from FlushAsync and SetKeyColorsAsync, carry no check.
    for (std::size_t i = 1; i < f.device->requests().size(); ++i) {
        EXPECT_FALSE(f.device->requests()[i].has_check);
    }
}

TEST(PerKeyLightingFeature, RequestFailuresPassThrough) {
    Fixture f;
    PerKey::PerKeyInfo info;
    PerKey::KeyGroupInfo group;
    Keys colours;
    // Each entry names the operation, the function number whose request is made to fail and,
    // optionally, payloads scripted before it. GetKeyColors fails once at its group info request
    // and once at its first page, after a one-key group answer.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetInfo", 0, [&] { return f.feature->GetInfo(info); }},
            {"GetKeyGroupInfo", 1, [&] { return f.feature->GetKeyGroupInfo(1, group); }},
            {"GetKeyColors, group info", 1, [&] { return f.feature->GetKeyColors(1, colours); }},
            {"GetKeyColors, first page",
             2,
             [&] { return f.feature->GetKeyColors(1, colours); },
             {{0x00, 0x01}}},
            {"SetKeyColors", 3, [&] { return f.feature->SetKeyColors(1, keys(0, 3)); }},
            {"SetAllKeysToColor", 4, [&] { return f.feature->SetAllKeysToColor(1, 1, 1, 1); }},
            {"Flush(1)", 5, [&] { return f.feature->Flush(1); }},
            {"Flush()", 5, [&] { return f.feature->Flush(); }},
        });
}

} // namespace
} // namespace ffbtest::features
