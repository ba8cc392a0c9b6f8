// Adjustable DPI (0x2201) and extended adjustable DPI (0x2202): request
// frames, list and range decoding, the version gate, the sensor echo and the
// hostile lengths and counts of their lists. Expected bytes are worked out by
// hand from the wire formats.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/discovery/Feature0000Root.hpp"
#include "features/input/Feature2201AdjustableDPI.hpp"
#include "features/input/Feature2202ExtendedAdjustableDPI.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// The feature index that every expected request frame is addressed to. request_frame takes (index,
// function, parameters).
constexpr std::uint8_t kIndex = 0x0D;

using Dpi = IIFeature2202ExtendedAdjustableDPI;

// Zero-fills a reply to 16 bytes by default; for example, padded({0x00}) is sixteen zero bytes.
// Those trailing zeros act as the end marker in the list replies below.
Bytes padded(Bytes head, std::size_t length = 16) {
    head.resize(length, 0);
    return head;
}

// ---- 0x2201 -------------------------------------------------------------

struct Adjustable {
    // A fresh FakeDevice with a 0x2201 feature whose version is unknown until learn_version is
    // called.
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<Feature2201AdjustableDPI> dpi =
        device->make<Feature2201AdjustableDPI>(0x2201, kIndex);

    // A root feature that reports `version` for 0x2201.
    void learn_version(std::uint8_t version) {
        // The scripted root reply {kIndex, 0x00, version} is what the 0x2201 feature's version is
        // taken from, as the assert checks. clear_requests then drops those frames, so later
        // frames() checks only see the DPI feature's own requests.
        device->make<Feature0000Root>(0x0000, 0);
        device->script(FakeOutcome::payload({kIndex, 0x00, version}));
        ASSERT_EQ(dpi->version(), version);
        device->clear_requests();
    }
};

TEST(AdjustableDpiFeature, RequestFrames) {
    using F = Feature2201AdjustableDPI;
    std::vector<std::uint16_t> list;
    unsigned step = 0, count = 0;
    std::uint16_t value = 0;
    // Function numbers on the wire: 0 is the count, 1 is the list, 2 is the current and default
    // DPI, and 3 sets the DPI. Each parameter block starts with the sensor number.
    expect_frames<F>(0x2201, kIndex,
                     {
                         {"GetSensorCount",
                          [&](F& f) { return f.GetSensorCount(count); },
                          {{0x01}},
                          {request_frame(kIndex, 0)},
                          1},
                         {"GetSensorDpiList(1)",
                          [&](F& f) { return f.GetSensorDpiList(list, step, 1); },
                          {{0x01}},
                          {request_frame(kIndex, 1, {0x01})},
                          1},
                         {"GetDefaultSensorDpi(2)",
                          [&](F& f) { return f.GetDefaultSensorDpi(value, 2); },
                          {{}},
                          {request_frame(kIndex, 2, {0x02})},
                          1},
                     });
    expect_frames<F>(0x2201, kIndex,
                     {
                         {"GetSensorDpi(2)",
                          [&](F& f) { return f.GetSensorDpi(value, 2); },
                          {{}},
                          {request_frame(kIndex, 2, {0x02})}},
                         {"SetSensorDpi(800, 1, 7) of an unknown version: four bytes",
                          [](F& f) { return f.SetSensorDpi(800, 1, 7); },
                          {{}},
                          {request_frame(kIndex, 3, {0x01, 0x03, 0x20, 0x07})}},
                     });
}

// Version 1 sends only the sensor and the DPI word. Version 2 appends the third argument as a
// fourth byte.
TEST(AdjustableDpiFeature, TheFourthByteFollowsTheVersion) {
    for (std::uint8_t version : {1, 2}) {
        SCOPED_TRACE(version);
        Adjustable f;
        f.learn_version(version);
        f.device->script_payloads({{}});
        ASSERT_TRUE(f.dpi->SetSensorDpi(0x0320, 0, 5));
        EXPECT_EQ(f.device->frames(),
                  std::vector<Bytes>{version < 2
                                         ? request_frame(kIndex, 3, {0x00, 0x03, 0x20})
                                         : request_frame(kIndex, 3, {0x00, 0x03, 0x20, 0x05})});
    }
}

// A list reply is the sensor byte followed by big-endian words. A word whose high byte is 0xE0 is
// a step (its low byte), and a zero word ends the list. For example, case one reads 0x00C8 = 200,
// then 0xE032 as step 50, then 0x0FA0 = 4000. The fourth case shows that words read before a
// failure stay in the list.
TEST(AdjustableDpiFeature, DpiLists) {
    struct Case {
        const char* what;
        Bytes reply;
        bool ok;
        ErrorCode code;
        std::vector<std::uint16_t> list;
        unsigned step;
    } cases[] = {
        {"values and a step",
         padded({0x00, 0x00, 0xC8, 0xE0, 0x32, 0x0F, 0xA0}),
         true,
         ErrorCode::Success,
         {200, 4000},
         0x32},
        {"a later step wins",
         padded({0x00, 0xE0, 0x01, 0x00, 0x64, 0xE0, 0x02}),
         true,
         ErrorCode::Success,
         {100},
         2},
        {"another sensor",
         padded({0x01, 0x00, 0xC8}),
         false,
         ErrorCode::CommandResponseInvalid,
         {},
         0},
        {"seven entries without an end, then one byte",
         {0x00, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0x01},
         false,
         ErrorCode::CommandResponseInvalid,
         {1, 2, 3, 4, 5, 6, 7},
         0},
        {"a list that ends with the reply",
         {0x00, 0x01, 0x90, 0x0C, 0x80},
         true,
         ErrorCode::Success,
         {400, 3200},
         0},
        {"four bytes", {0x00, 0x01, 0x90, 0x00}, false, ErrorCode::CommandResponseTooShort, {}, 0},
        {"only a high byte of 0xE0 marks a step: 0xE100 and above are values",
         padded({0x00, 0xE1, 0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0xDF, 0xFF, 0xE1, 0x90}),
         true,
         ErrorCode::Success,
         {0xE100, 0xFFFF, 0xDFFF, 0xE190},
         0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Adjustable f;
        f.device->script(exact_reply(c.reply));
        // The list and step are seeded with junk to prove the call overwrites them. A mismatched
        // sensor or a short reply leaves an empty list and step 0.
        std::vector<std::uint16_t> list{9, 9};
        unsigned step = 99;
        // The last error is reset so that success cases read Success from this call rather than a
        // stale value.
        set_last_error_code(ErrorCode::Success);
        EXPECT_EQ(f.dpi->GetSensorDpiList(list, step, 0), c.ok);
        EXPECT_EQ(last_error_status().code, c.code);
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(step, c.step);
    }
}

TEST(AdjustableDpiFeature, CurrentAndDefaultDpi) {
    Adjustable f;
    std::uint16_t dpi = 1;
    // The reply is {sensor, current 0x0320 = 800, default 0x0640 = 1600}. Each getter reads its
    // own word from the same reply.
    f.device->script(exact_reply({0x00, 0x03, 0x20, 0x06, 0x40}));
    ASSERT_TRUE(f.dpi->GetSensorDpi(dpi, 0));
    EXPECT_EQ(dpi, 800);
    f.device->script(exact_reply({0x00, 0x03, 0x20, 0x06, 0x40}));
    ASSERT_TRUE(f.dpi->GetDefaultSensorDpi(dpi, 0));
    EXPECT_EQ(dpi, 1600);
    // A reply without the default's bytes reads 0.
    f.device->script(exact_reply({0x00, 0x03, 0x20}));
    dpi = 1;
    ASSERT_TRUE(f.dpi->GetDefaultSensorDpi(dpi, 0));
    EXPECT_EQ(dpi, 0);

    dpi = 1;
    // A device error makes GetSensorDpi return false. Its output has already been set to 0.
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(f.dpi->GetSensorDpi(dpi, 0));
    EXPECT_EQ(dpi, 0) << "zeroed before the request";
    unsigned count = 3;
    std::vector<std::uint16_t> list;
    unsigned step = 0;
    // Each row gives the function number the failing request is expected to carry.
    // SetSensorDpiInRange fails at function 1 because it asks for the list first.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetSensorCount", 0, [&] { return f.dpi->GetSensorCount(count); }},
            {"GetSensorDpiList", 1, [&] { return f.dpi->GetSensorDpiList(list, step, 0); }},
            {"GetSensorDpi", 2, [&] { return f.dpi->GetSensorDpi(dpi, 0); }},
            {"GetDefaultSensorDpi", 2, [&] { return f.dpi->GetDefaultSensorDpi(dpi, 0); }},
            {"SetSensorDpi", 3, [&] { return f.dpi->SetSensorDpi(1, 0, 0); }},
            {"SetSensorDpiInRange", 1, [&] { return f.dpi->SetSensorDpiInRange(1, 0, 0); }},
        });
    // Unlike the DPI output above, a failed GetSensorCount leaves its count untouched.
    EXPECT_EQ(count, 3u);
}

// The scripted list is {sensor 0, 0x0190 = 400, 0x0C80 = 3200}. A request of 100 clamps to 400,
// 5000 clamps to 3200, and 800 is sent as is. Each call sends two frames: the list request, then
// the set.
TEST(AdjustableDpiFeature, SetInRangeClampsToTheListsEnds) {
    struct Case {
        std::uint16_t dpi;
        Bytes sent;
    } cases[] = {
        {100, {0x00, 0x01, 0x90, 0x00}},
        {5000, {0x00, 0x0C, 0x80, 0x00}},
        {800, {0x00, 0x03, 0x20, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        Adjustable f;
        f.device->script_payloads({{0x00, 0x01, 0x90, 0x0C, 0x80}, {}});
        ASSERT_TRUE(f.dpi->SetSensorDpiInRange(c.dpi, 0, 9));
        const auto frames = f.device->frames();
        ASSERT_EQ(frames.size(), 2u);
        // An unknown version (255) counts as version 2 or more: the fourth byte goes.
        Bytes expected = c.sent;
        // The fourth byte carries the third argument, 9.
        expected.back() = 9;
        EXPECT_EQ(frames[1], request_frame(kIndex, 3, expected));
    }
    Adjustable old;
    // With version 1 the same clamped set (3200) goes out without the fourth byte.
    old.learn_version(1);
    old.device->script_payloads({{0x00, 0x01, 0x90, 0x0C, 0x80}, {}});
    ASSERT_TRUE(old.dpi->SetSensorDpiInRange(5000, 0, 9));
    ASSERT_FALSE(old.device->frames().empty());
    EXPECT_EQ(old.device->frames().back(), request_frame(kIndex, 3, {0x00, 0x0C, 0x80}));
}

TEST(AdjustableDpiFeature, AnEmptyListGivesNoRangeAndSetsNothing) {
    Adjustable f;
    // The first word is zero, so the list is empty. There is no range to clamp into, so the call
    // fails before any set frame.
    f.device->script_payloads({{0x00, 0x00, 0x00}});
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(f.dpi->SetSensorDpiInRange(800, 0, 0));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseInvalid);
    EXPECT_EQ(f.device->frames().size(), 1u) << "only the list was asked for";
}

// ---- 0x2202 -------------------------------------------------------------

struct Extended {
    // A fresh FakeDevice with a 0x2202 feature of unknown version.
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<Feature2202ExtendedAdjustableDPI> dpi =
        device->make<Feature2202ExtendedAdjustableDPI>(0x2202, kIndex);
};

TEST(ExtendedAdjustableDpiFeature, RequestFrames) {
    using F = Feature2202ExtendedAdjustableDPI;
    std::uint8_t count = 0;
    std::vector<std::uint16_t> list;
    // Function numbers: 0 is the count, 1 the capabilities, 3 the DPI list (sensor, then the
    // second argument), 5 the parameters, and 7 to 10 the numbered sensor functions.
    expect_frames<F>(0x2202, kIndex,
                     {
                         {"getSensorCount",
                          [&](F& f) { return f.getSensorCount(count); },
                          {{0x02}},
                          {request_frame(kIndex, 0)},
                          1},
                         {"getSensorCapabilities(1)",
                          [](F& f) { return f.getSensorCapabilities(1, nullptr); },
                          {{0x01, 0x00, 0x00}},
                          {request_frame(kIndex, 1, {0x01})},
                          1},
                         {"getSensorDpiList(1, 2)",
                          [&](F& f) { return f.getSensorDpiList(1, 2, list); },
                          {{0x01, 0x02}},
                          {request_frame(kIndex, 3, {0x01, 0x02})},
                          1},
                     });
    expect_frames<F>(
        0x2202, kIndex,
        {
            {"getSensorDpiParameters(1)",
             [](F& f) { return f.getSensorDpiParameters(1, nullptr); },
             {{0x01}},
             {request_frame(kIndex, 5, {0x01})}},
            {"writeSensorFunction7",
             [](F& f) {
                 return f.writeSensorFunction7({1, 2, 3, 4});
             },
             {{0x01}},
             {request_frame(kIndex, 7, {0x01, 0x02, 0x03, 0x04})}},
            {"readSensorFunction8(1)",
             [](F& f) { return f.readSensorFunction8(1, nullptr); },
             {{0x01}},
             {request_frame(kIndex, 8, {0x01})}},
            {"writeSensorFunction9",
             [](F& f) {
                 // The third field is a 16-bit word split high byte first, so the seven fields
                 // become eight parameter bytes.
                 return f.writeSensorFunction9({1, 2, 0x0304, 5, 6, 7, 8});
             },
             {{0x01}},
             {request_frame(kIndex, 9, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08})}},
            {"writeSensorFunction10(1, 2, 0x0304)",
             [](F& f) { return f.writeSensorFunction10(1, 2, 0x0304); },
             {{0x01}},
             {request_frame(kIndex, 10, {0x01, 0x02, 0x03, 0x04})}},
        });
}

TEST(ExtendedAdjustableDpiFeature, DecodesRecords) {
    Extended f;
    Dpi::SensorCapabilities caps;
    // The capabilities reply is {sensor 1, listCount 3, 0x0A}. 0x0A is binary 1010, so flag1 and
    // flag3 are set and flag0 and flag2 are clear.
    f.device->script(exact_reply({0x01, 0x03, 0x0A}));
    ASSERT_TRUE(f.dpi->getSensorCapabilities(1, &caps));
    EXPECT_EQ(std::make_tuple(caps.listCount, caps.flag0, caps.flag1, caps.flag2, caps.flag3),
              std::make_tuple(std::uint8_t{3}, false, true, false, true));

    Dpi::DpiParametersInfo info;
    // The parameters reply is the sensor, four big-endian words (100, 400, 800, 3200), then a last
    // byte of 7. It is ten bytes, one more than the case rejected as too short below.
    f.device->script(exact_reply({0x01, 0x00, 0x64, 0x01, 0x90, 0x03, 0x20, 0x0C, 0x80, 0x07}));
    ASSERT_TRUE(f.dpi->getSensorDpiParameters(1, &info));
    EXPECT_EQ(
        std::make_tuple(info.sensor, info.value0, info.value1, info.value2, info.value3, info.last),
        std::make_tuple(std::uint8_t{1}, std::uint16_t{100}, std::uint16_t{400}, std::uint16_t{800},
                        std::uint16_t{3200}, std::uint8_t{7}));

    Dpi::SensorFunction8Record record;
    // The function 8 record is the sensor, byte1, three big-endian words and three trailing bytes:
    // eleven bytes in all.
    f.device->script(
        exact_reply({0x02, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0A, 0x0B, 0x0C}));
    ASSERT_TRUE(f.dpi->readSensorFunction8(2, &record));
    EXPECT_EQ(std::make_tuple(record.sensor, record.byte1, record.value0, record.value1,
                              record.value2, record.byte8, record.byte9, record.byte10),
              std::make_tuple(std::uint8_t{2}, std::uint8_t{9}, std::uint16_t{0x0102},
                              std::uint16_t{0x0304}, std::uint16_t{0x0506}, std::uint8_t{10},
                              std::uint8_t{11}, std::uint8_t{12}));
}

// Every reply must echo the requested sensor, 1. The replies answering with sensor 0 or 2 fail as
// invalid. A parameters reply needs 10 bytes and a function 8 reply needs 11.
TEST(ExtendedAdjustableDpiFeature, RepliesMustRepeatTheSensorAndHoldTheirRecord) {
    Extended f;
    Dpi::DpiParametersInfo info;
    Dpi::SensorFunction8Record record;
    struct Case {
        const char* what;
        Bytes reply;
        std::function<bool()> call;
        ErrorCode code;
    } cases[] = {
        {"capabilities of another sensor",
         {0x02, 0x03, 0x00},
         [&] { return f.dpi->getSensorCapabilities(1, nullptr); },
         ErrorCode::CommandResponseInvalid},
        {"parameters of 9 bytes",
         {0x01, 0, 0, 0, 0, 0, 0, 0, 0},
         [&] { return f.dpi->getSensorDpiParameters(1, &info); },
         ErrorCode::CommandResponseTooShort},
        {"parameters of another sensor", padded({0x02}),
         [&] { return f.dpi->getSensorDpiParameters(1, &info); },
         ErrorCode::CommandResponseInvalid},
        {"function 8 of 10 bytes",
         {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         [&] { return f.dpi->readSensorFunction8(1, &record); },
         ErrorCode::CommandResponseTooShort},
        {"function 7 answered for another sensor", padded({0x00}),
         [&] {
             return f.dpi->writeSensorFunction7({1, 2, 3, 4});
         },
         ErrorCode::CommandResponseInvalid},
        {"function 9 answered for another sensor", padded({0x00}),
         [&] {
             return f.dpi->writeSensorFunction9({1, 2, 3, 4, 5, 6, 7});
         },
         ErrorCode::CommandResponseInvalid},
        {"function 10 answered for another sensor", padded({0x00}),
         [&] { return f.dpi->writeSensorFunction10(1, 2, 3); }, ErrorCode::CommandResponseInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.device->script(exact_reply(c.reply));
        set_last_error_code(ErrorCode::Success);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(last_error_status().code, c.code);
    }
    // The failed decodes leave both records at their zero values.
    EXPECT_EQ(info.value0, 0);
    EXPECT_EQ(record.value0, 0);
}

TEST(ExtendedAdjustableDpiFeature, DpiRangesArePagedAndPairsCrossPages) {
    {
        Extended f;
        // A range page echoes sensor, selector and page (0, 1, 0), then holds words: 0x0064 = 100,
        // 0xE032 as step 50, 0x4E20 = 20000, and a zero word that ends the range. The values are
        // appended after the seeded 7.
        f.device->script(
            exact_reply(padded({0x00, 0x01, 0x00, 0x00, 0x64, 0xE0, 0x32, 0x4E, 0x20})));
        Dpi::DpiRanges ranges{{7}, {}};
        ASSERT_TRUE(f.dpi->getSensorDpiRanges(0, 1, ranges));
        EXPECT_EQ(ranges.values, (std::vector<std::uint16_t>{7, 100, 20000})) << "appended";
        EXPECT_EQ(ranges.steps, (std::vector<std::uint16_t>{50}));
        EXPECT_EQ(f.device->frames(),
                  std::vector<Bytes>{request_frame(kIndex, 2, {0x00, 0x01, 0x00})});
    }
    {
        Extended f;
        // After the three echo bytes, this page holds six words and one spare byte, 0x01, with no
        // end. The next page is requested with page 1. Its first data byte 0x90 completes the pair
        // as 0x0190 = 400, so a word can straddle two pages.
        f.device->script(exact_reply({0x00, 0x01, 0x00, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0x01}));
        f.device->script(exact_reply(padded({0x00, 0x01, 0x01, 0x90})));
        Dpi::DpiRanges ranges;
        ASSERT_TRUE(f.dpi->getSensorDpiRanges(0, 1, ranges));
        EXPECT_EQ(ranges.values, (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 400}));
        EXPECT_EQ(f.device->frames(),
                  (std::vector<Bytes>{request_frame(kIndex, 2, {0x00, 0x01, 0x00}),
                                      request_frame(kIndex, 2, {0x00, 0x01, 0x01})}));
    }
}

// Each malformed reply fails after exactly one request, and both outputs stay empty. A range page
// must echo the sensor, selector and page it was asked for.
TEST(ExtendedAdjustableDpiFeature, HostileRangeAndListReplies) {
    struct Case {
        const char* what;
        std::vector<Bytes> replies; // exact payloads
        bool ranges;                // else the DPI list
        ErrorCode code;
        std::size_t requests;
    } cases[] = {
        {"range page of 5 bytes",
         {{0x00, 0x01, 0x00, 0x00, 0x64}},
         true,
         ErrorCode::CommandResponseTooShort,
         1},
        {"range page of another page",
         {padded({0x00, 0x01, 0x01})},
         true,
         ErrorCode::CommandResponseInvalid,
         1},
        {"range page of another selector",
         {padded({0x00, 0x02, 0x00})},
         true,
         ErrorCode::CommandResponseInvalid,
         1},
        {"list of 3 bytes", {{0x00, 0x01, 0x00}}, false, ErrorCode::CommandResponseTooShort, 1},
        {"list of another sensor",
         {padded({0x01, 0x01})},
         false,
         ErrorCode::CommandResponseInvalid,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Extended f;
        for (const auto& r : c.replies) {
            f.device->script(exact_reply(r));
        }
        Dpi::DpiRanges ranges;
        std::vector<std::uint16_t> list;
        set_last_error_code(ErrorCode::Success);
        EXPECT_FALSE(c.ranges ? f.dpi->getSensorDpiRanges(0, 1, ranges)
                              : f.dpi->getSensorDpiList(0, 1, list));
        EXPECT_EQ(last_error_status().code, c.code);
        EXPECT_EQ(f.device->frames().size(), c.requests);
        EXPECT_TRUE(ranges.values.empty() && list.empty());
    }
}

TEST(ExtendedAdjustableDpiFeature, ARangeWithoutAnEndStopsAfterEveryPageWasAsked) {
    Extended f;
    // Every page full of values and no end marker.
    f.device->set_responder([](const RecordedRequest& r) {
        // The responder echoes bytes 4 to 6 of each request frame and fills the rest with 0x11, so
        // no page ever holds an end marker.
        Bytes page{r.frame.at(4), r.frame.at(5), r.frame.at(6)};
        page.resize(16, 0x11);
        return FakeOutcome::payload(page, false);
    });
    Dpi::DpiRanges ranges;
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(f.dpi->getSensorDpiRanges(0, 1, ranges));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseInvalid);
    // The call stops after kMaxRangePages requests and fails as invalid instead of paging forever.
    EXPECT_EQ(f.device->frames().size(), Feature2202ExtendedAdjustableDPI::kMaxRangePages);
}

TEST(ExtendedAdjustableDpiFeature, DpiList) {
    Extended f;
    // The list reply is {sensor 0, selector 1, 0x0064 = 100, 0x0C80 = 3200, one spare byte}. The
    // words are appended after the seeded 1, and the spare byte is dropped.
    f.device->script(exact_reply({0x00, 0x01, 0x00, 0x64, 0x0C, 0x80, 0x00}));
    std::vector<std::uint16_t> list{1};
    ASSERT_TRUE(f.dpi->getSensorDpiList(0, 1, list));
    EXPECT_EQ(list, (std::vector<std::uint16_t>{1, 100, 3200})) << "appended; half a word ignored";
    f.device->script(exact_reply(padded({0x00, 0x01, 0x00, 0x64})));
    list.clear();
    ASSERT_TRUE(f.dpi->getSensorDpiList(0, 1, list));
    EXPECT_EQ(list, (std::vector<std::uint16_t>{100}));
}

// The option list (function 4) is read first, then the capabilities (function 1). The
// capabilities' second byte bounds how many options are taken. Both frames are sent in every case,
// including the mismatched sensor. If the capabilities request fails, the call succeeds with an
// empty list.
TEST(ExtendedAdjustableDpiFeature, OptionListIsAsLongAsTheCapabilitiesSay) {
    struct Case {
        const char* what;
        Bytes options;
        Bytes capabilities; // empty: that request fails
        bool ok;
        ErrorCode code;
        std::vector<std::uint8_t> list;
    } cases[] = {
        {"three options",
         {0x00, 0x01, 0x02, 0x03},
         {0x00, 0x03, 0x00},
         true,
         ErrorCode::Success,
         {1, 2, 3}},
        {"an option above 3 ends the list",
         {0x00, 0x01, 0x04, 0x02},
         {0x00, 0x03, 0x00},
         false,
         ErrorCode::Success,
         {1}},
        {"a count beyond the reply",
         {0x00, 0x01, 0x02, 0x03},
         {0x00, 0xFF, 0x00},
         false,
         ErrorCode::CommandResponseTooShort,
         {}},
        {"another sensor",
         {0x01, 0x01, 0x02, 0x03},
         {0x00, 0x03, 0x00},
         false,
         ErrorCode::CommandResponseInvalid,
         {}},
        {"no capabilities: an empty list",
         {0x00, 0x01, 0x02, 0x03},
         {},
         true,
         ErrorCode::Success,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Extended f;
        f.device->script(exact_reply(c.options));
        f.device->script(c.capabilities.empty() ? FakeOutcome::device_error(5)
                                                : exact_reply(c.capabilities));
        std::vector<std::uint8_t> list;
        set_last_error_code(ErrorCode::Success);
        EXPECT_EQ(f.dpi->getSensorOptionList(0, list), c.ok);
        // Only failure codes are checked. The case with an option above 3 returns false without a
        // code being compared.
        if (c.code != ErrorCode::Success) {
            EXPECT_EQ(last_error_status().code, c.code);
        }
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(f.device->frames(), (std::vector<Bytes>{request_frame(kIndex, 4, {0x00}),
                                                          request_frame(kIndex, 1, {0x00})}));
    }
}

// setSensorDpiParameters asks for the capabilities first and reads the third reply byte as flags.
// Bit 0 sends the second value (800 = 0x0320) and bit 1 sends the third (2); a value whose bit is
// clear goes out as zeros.
TEST(ExtendedAdjustableDpiFeature, SetDpiParametersSendsWhatTheSensorTakes) {
    struct Case {
        const char* what;
        std::uint8_t flags;
        Bytes sent;
    } cases[] = {
        {"neither", 0x00, {0x00, 0x03, 0x20, 0x00, 0x00, 0x00}},
        {"second value", 0x01, {0x00, 0x03, 0x20, 0x03, 0x20, 0x00}},
        {"third value", 0x02, {0x00, 0x03, 0x20, 0x00, 0x00, 0x02}},
        {"both", 0x03, {0x00, 0x03, 0x20, 0x03, 0x20, 0x02}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Extended f;
        f.device->script_payloads({{0x00, 0x00, c.flags}, {0x00}});
        ASSERT_TRUE(f.dpi->setSensorDpiParameters({0, 800, 800, 2}));
        EXPECT_EQ(f.device->frames(), (std::vector<Bytes>{request_frame(kIndex, 1, {0x00}),
                                                          request_frame(kIndex, 6, c.sent)}));
    }
    Extended f;
    // When the capabilities request fails, no function 6 frame is sent.
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(f.dpi->setSensorDpiParameters({0, 800, 800, 2}));
    EXPECT_EQ(f.device->frames().size(), 1u) << "nothing sent without capabilities";
    // The set's reply {0x01} names sensor 1 rather than 0, so the call fails as invalid.
    f.device->script_payloads({{0x00, 0x00, 0x00}, {0x01}});
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(f.dpi->setSensorDpiParameters({0, 800, 800, 2}));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseInvalid);
}

// Records each delivered event as a line of text, so a case can compare the sequence of events and
// their fields.
class DpiEvents : public Subscriber<Dpi::Event> {
public:
    void sensorDpiParametersEvent(Dpi::DpiParameters p) override {
        seen.push_back("parameters " + std::to_string(p.sensor) + " " + std::to_string(p.first) +
                       " " + std::to_string(p.second) + " " + std::to_string(p.third));
    }
    void calibrationCompletedEvent(Dpi::CalibrationCompletedInfo i) override {
        seen.push_back("calibration " + std::to_string(i.byte0) + " " + std::to_string(i.byte1) +
                       " " + std::to_string(i.first) + " " + std::to_string(i.invalid) + " " +
                       std::to_string(i.second));
    }
    std::vector<std::string> seen;
};

// Report index 0 decodes as parameters: the sensor, two words (800, 1600) and a byte. Index 1
// decodes as calibration: two bytes, a word and a second word (0x1234 = 4660). A word of 0x8000
// reads as invalid, with first and second both 0. A five-byte report or report index 2 delivers
// nothing.
TEST(ExtendedAdjustableDpiFeature, Events) {
    struct Case {
        const char* what;
        unsigned index;
        Bytes payload;
        std::vector<std::string> seen;
    } cases[] = {
        {"parameters", 0, {0x01, 0x03, 0x20, 0x06, 0x40, 0x02}, {"parameters 1 800 1600 2"}},
        {"calibration, invalid",
         1,
         {0x00, 0x01, 0x80, 0x00, 0x12, 0x34},
         {"calibration 0 1 0 1 0"}},
        {"calibration", 1, {0x00, 0x01, 0x03, 0x20, 0x12, 0x34}, {"calibration 0 1 800 0 4660"}},
        {"five bytes", 0, {0x01, 0x03, 0x20, 0x06, 0x40}, {}},
        {"event index 2", 2, {0x01, 0x03, 0x20, 0x06, 0x40, 0x02}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Extended f;
        auto labels = std::make_shared<LabelExecutor>();
        DpiEvents events;
        // The subscription dispatches through an executor built on `labels`, so every delivered
        // event also leaves a label.
        events.subscribe(f.dpi, executor(labels));
        // The report is fed straight to the feature; no device traffic is involved.
        f.dpi->onFeatureReport(c.index, c.payload);
        EXPECT_EQ(events.seen, c.seen);
        // One label is expected per delivered event, each the same string.
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(
                      c.seen.size(),
                      "Feature2202ExtendedAdjustableDPI::Event::sensorDpiParametersEvent"));
    }
}

} // namespace
} // namespace ffbtest::features
