// Illumination light (0x1990): on/off, brightness and colour temperature with
// their descriptions, the paged level lists (read and written), events and
// unexpected replies, and the page headers that come from the device.
// Expected bytes are worked out by hand from the wire format.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/power_lighting/Feature1990IlluminationLight.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Light = Feature1990IlluminationLight;
using Info = IIFeature1990IlluminationLight::IlluminationInfo;
using Levels = IIFeature1990IlluminationLight::IlluminationLevels;

// Feature index the fixture gives the light. Every expected frame is built from it with
// request_frame, so both uses must keep the same value.
constexpr std::uint8_t kIndex = 12;

// Each case builds its own fixture, so one case's scripted replies and recorded frames never reach
// the next.
struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Light> light = device->make<Light>(0x1990, kIndex);
};

// A 16-byte page: header bytes, then the big-endian entries.
Bytes page(std::uint8_t b0, std::uint8_t b1, const std::vector<std::uint16_t>& entries,
           Bytes rest = {}) {
    // Header bytes go first, then each entry high byte first: 1000 (0x03E8) becomes 03 E8. resize
    // pads with zeros up to 16; seven entries fill the page exactly (2 + 7 × 2 = 16).
    Bytes out{b0, b1};
    for (auto e : entries) {
        out.push_back(std::uint8_t(e >> 8));
        out.push_back(std::uint8_t(e));
    }
    out.insert(out.end(), rest.begin(), rest.end());
    out.resize(16, 0);
    return out;
}

// 0x0101, 0x0202, ... for levels 1 to count.
std::vector<std::uint16_t> numbered(int count) {
    // Level i is i × 0x0101, so level 9 is 0x0909 and level 15 is 0x0F0F. Every entry is nonzero
    // and distinct, so a lost or shifted entry changes the result.
    std::vector<std::uint16_t> out;
    for (int i = 1; i <= count; ++i) {
        out.push_back(std::uint16_t(i * 0x0101));
    }
    return out;
}

// Half-open range [from, to): slice(nine, 0, 7) yields levels 1 to 7. Callers keep from <= to <=
// size.
std::vector<std::uint16_t> slice(const std::vector<std::uint16_t>& v, int from, int to) {
    return {v.begin() + from, v.begin() + to};
}

// Form 2 is the listed form used in every page test. The three describing values keep their
// defaults, so comparisons turn on the list alone.
Levels listed(std::vector<std::uint16_t> levels) {
    Levels out;
    out.form = 2;
    out.levels = std::move(levels);
    return out;
}

// Each operation must send exactly one frame, holding its function number and parameters. 16-bit
// values go out big-endian: 6500 = 0x1964 is sent as 19 64.
TEST(IlluminationLightFeature, RequestFrames) {
    bool on = false;
    std::uint16_t value = 0;
    Info info;
    Levels levels;
    // Form 1 with three values. The write sends header 01 00, then 100, 1000 and 10 as big-endian
    // entries.
    const Levels described{1, 100, 1000, 10, {}};
    struct Case {
        const char* operation;
        std::function<bool(Light&)> call;
        Bytes frame;
    } cases[] = {
        {"GetIllumination", [&](Light& l) { return l.GetIllumination(&on); },
         request_frame(kIndex, 0)},
        {"SetIllumination(true)", [](Light& l) { return l.SetIllumination(true); },
         request_frame(kIndex, 1, {0x01})},
        {"GetBrightnessInfo", [&](Light& l) { return l.GetBrightnessInfo(&info); },
         request_frame(kIndex, 2)},
        {"GetBrightness", [&](Light& l) { return l.GetBrightness(&value); },
         request_frame(kIndex, 3)},
        {"SetBrightness(0x1234)", [](Light& l) { return l.SetBrightness(0x1234); },
         request_frame(kIndex, 4, {0x12, 0x34})},
        {"GetBrightnessLevels", [&](Light& l) { return l.GetBrightnessLevels(&levels); },
         request_frame(kIndex, 5, {0x00})},
        {"SetBrightnessLevels(form 1: 100, 1000, 10)",
         [&](Light& l) { return l.SetBrightnessLevels(described); },
         request_frame(kIndex, 6, page(0x01, 0x00, {100, 1000, 10}))},
        {"SendBrightnessLevelsFlag", [](Light& l) { return l.SendBrightnessLevelsFlag(); },
         request_frame(kIndex, 6, page(0x02, 0x00, {}))},
        {"GetBrightnessEffectiveMax", [&](Light& l) { return l.GetBrightnessEffectiveMax(&value); },
         request_frame(kIndex, 12)},
        {"GetColorTemperatureInfo", [&](Light& l) { return l.GetColorTemperatureInfo(&info); },
         request_frame(kIndex, 7)},
        {"GetColorTemperature", [&](Light& l) { return l.GetColorTemperature(&value); },
         request_frame(kIndex, 8)},
        {"SetColorTemperature(6500)", [](Light& l) { return l.SetColorTemperature(6500); },
         request_frame(kIndex, 9, {0x19, 0x64})},
        {"GetColorTemperatureLevels",
         [&](Light& l) { return l.GetColorTemperatureLevels(&levels); },
         request_frame(kIndex, 10, {0x00})},
        {"SetColorTemperatureLevels(form 2: 1, 2)",
         [](Light& l) {
             // Header 40 02, read from the expected pages across these tests: the top three bits
             // of byte 0 give the page's entry count (0x40 → 2). Byte 1's high nibble gives the
             // index of the first entry (0) and its low nibble the total count (2). The flag
             // operations reuse functions 6 and 11 with header 02 00 and no entries.
             return l.SetColorTemperatureLevels(listed({1, 2}));
         },
         request_frame(kIndex, 11, page(0x40, 0x02, {1, 2}))},
        {"SendColorTemperatureLevelsFlag",
         [](Light& l) { return l.SendColorTemperatureLevelsFlag(); },
         request_frame(kIndex, 11, page(0x02, 0x00, {}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture f;
        // Bit 0 of byte 0: a level read ends at the first page.
        f.device->script(FakeOutcome::payload({0x01}));
        EXPECT_TRUE(c.call(*f.light));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        // Every request here must be sent with cache mode 0.
        EXPECT_EQ(f.device->requests().at(0).cache_mode, 0);
    }
}

TEST(IlluminationLightFeature, DecodesValuesAndDescriptions) {
    Fixture f;
    // Replies are used in call order: 02 and 00 decode as on and off, 01 2C as 300, 03 E8 as 1000
    // and 19 64 as 6500.
    f.device->script_payloads({{0x02}, {0x00}, {0x01, 0x2C}, {0x03, 0xE8}, {0x19, 0x64}});
    bool on = false;
    ASSERT_TRUE(f.light->GetIllumination(&on));
    EXPECT_TRUE(on) << "any byte but 0";
    ASSERT_TRUE(f.light->GetIllumination(&on));
    EXPECT_FALSE(on);
    std::uint16_t value = 0;
    ASSERT_TRUE(f.light->GetBrightness(&value));
    EXPECT_EQ(value, 300);
    ASSERT_TRUE(f.light->GetBrightnessEffectiveMax(&value));
    EXPECT_EQ(value, 1000);
    ASSERT_TRUE(f.light->GetColorTemperature(&value));
    EXPECT_EQ(value, 6500);

    struct Case {
        const char* what;
        Bytes reply;
        Info info;
    } cases[] = {
        {"0B 00 0A 01 F4 00 05 03",
         {0x0B, 0x00, 0x0A, 0x01, 0xF4, 0x00, 0x05, 0x03},
         {10, 500, 5, 3, true, true, false, true}},
        {"only the low 4 bits count",
         {0xF4, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x01, 0xF9},
         {0xFFFF, 0, 0x8001, 9, false, false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Info brightness;
        Info temperature;
        // The same reply feeds both description reads, so brightness and colour temperature must
        // decode identically.
        f.device->script_payloads({c.reply, c.reply});
        ASSERT_TRUE(f.light->GetBrightnessInfo(&brightness));
        ASSERT_TRUE(f.light->GetColorTemperatureInfo(&temperature));
        EXPECT_EQ(brightness, c.info);
        EXPECT_EQ(temperature, c.info);
    }
}

TEST(IlluminationLightFeature, ReadsLevelLists) {
    // Nine levels need two pages of at most seven entries each.
    const auto nine = numbered(9);
    struct Case {
        const char* what;
        std::vector<Bytes> pages;
        std::vector<Bytes> params;
        Levels levels;
    } cases[] = {
        {"described by three values",
         {page(0x01, 0x00, {100, 1000, 10})},
         {{0x00}},
         {1, 100, 1000, 10, {}}},
        {"nine listed levels",
         {page(0xE0, 0x09, slice(nine, 0, 7)), page(0x40, 0x79, slice(nine, 7, 9))},
         {{0x00}, {0x70}},
         listed(nine)},
        {"an empty list", {page(0x00, 0x00, {})}, {{0x00}}, listed({})},
        {"pages out of order",
         {page(0x40, 0x13, {2, 3}), page(0x20, 0x03, {1})},
         {{0x00}, {0x20}},
         listed({1, 2, 3})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script_payloads(c.pages);
        Levels levels;
        // Twelve stale 7s are put in first, so the read must replace the list rather than append
        // to it or leave extra entries behind.
        levels.levels = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        ASSERT_TRUE(f.light->GetColorTemperatureLevels(&levels));
        // For a described result the list is cleared before comparing, so what a form-1 read
        // leaves in it is not checked.
        if (c.levels.form == 1) {
            levels.levels.clear();
        }
        EXPECT_EQ(levels, c.levels);
        std::vector<Bytes> sent;
        for (const auto& params : c.params) {
            sent.push_back(request_frame(kIndex, 10, params));
        }
        EXPECT_EQ(f.device->frames(), sent);
    }
}

TEST(IlluminationLightFeature, RefusesPageHeadersThatOverrunOrStall) {
    struct Case {
        const char* what;
        std::vector<Bytes> pages;
        std::size_t requests;
    } cases[] = {
        {"no entries while five are missing", {page(0x00, 0x05, {})}, 1},
        {"seven entries for a count of three", {page(0xE0, 0x03, numbered(7))}, 1},
        {"entry index 15 for a count of two", {page(0x20, 0xF2, {9})}, 1},
        {"a second page past the count", {page(0x40, 0x03, {1, 2}), page(0x40, 0x23, {3, 4})}, 2},
        {"an empty second page", {page(0x40, 0x03, {1, 2}), page(0x00, 0x23, {})}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script_payloads(c.pages);
        // Hostile pages repeat until the read gives up.
        for (int i = 0; i < 20; ++i) {
            f.device->script(FakeOutcome::payload(c.pages.back()));
        }
        Levels levels;
        set_last_error_code(ErrorCode::Success);
        EXPECT_FALSE(f.light->GetBrightnessLevels(&levels));
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseInvalid);
        EXPECT_EQ(f.device->frames().size(), c.requests);
        // Even a refused read may not grow the list past 15 entries.
        EXPECT_LE(levels.levels.size(), 15u);
    }
}

TEST(IlluminationLightFeature, ShortPagesAndFailedPagesEndTheRead) {
    Fixture f;
    // exact_reply sends just these 15 bytes, one short of a page, so the read fails before any
    // entry is taken.
    f.device->script(exact_reply(Bytes(15, 0x01)));
    Levels levels;
    EXPECT_FALSE(f.light->GetBrightnessLevels(&levels));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);

    const auto nine = numbered(9);
    f.device->script(FakeOutcome::payload(page(0xE0, 0x09, slice(nine, 0, 7))));
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(f.light->GetBrightnessLevels(&levels));
    // After the failure the list is already sized to the count of 9. Only the first page's seven
    // entries are filled; the last two stay zero.
    auto partly = slice(nine, 0, 7);
    partly.resize(9, 0);
    EXPECT_EQ(levels.levels, partly);
}

TEST(IlluminationLightFeature, WritesLevelLists) {
    const auto nine = numbered(9);
    const auto fifteen = numbered(15);
    // Page 2 reuses the 16-byte buffer. Entries 8 and 9 go first, and the bytes after them still
    // hold entries 3 to 7 from page 1.
    auto stale = slice(nine, 7, 9);
    auto first_page = slice(nine, 0, 7);
    stale.insert(stale.end(), first_page.begin() + 2, first_page.end());
    // Entry 15, then entries 9 to 14 left from the second page.
    std::vector<std::uint16_t> last_page{fifteen[14]};
    // slice(fifteen, 8, 14) gives levels 9 to 14, the tail left in the buffer by page 2.
    const auto second_page = slice(fifteen, 8, 14);
    last_page.insert(last_page.end(), second_page.begin(), second_page.end());
    struct Case {
        const char* what;
        Levels levels;
        std::vector<Bytes> pages;
    } cases[] = {
        {"nine levels: the second page keeps entries 3 to 7 of the first",
         listed(nine),
         {page(0xE0, 0x09, slice(nine, 0, 7)), page(0x40, 0x79, stale)}},
        {"one level", listed({0xABCD}), {page(0x20, 0x01, {0xABCD})}},
        {"fifteen levels",
         listed(fifteen),
         {page(0xE0, 0x0F, slice(fifteen, 0, 7)), page(0xE0, 0x7F, slice(fifteen, 7, 14)),
          page(0x20, 0xEF, last_page)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // Each page needs its own reply, even an empty one; a write with fewer replies would fail
        // partway.
        f.device->script_payloads(std::vector<Bytes>(c.pages.size(), Bytes{}));
        EXPECT_TRUE(f.light->SetBrightnessLevels(c.levels));
        std::vector<Bytes> sent;
        for (const auto& p : c.pages) {
            sent.push_back(request_frame(kIndex, 6, p));
        }
        EXPECT_EQ(f.device->frames(), sent);
    }
}

TEST(IlluminationLightFeature, WritesThatSendNothing) {
    struct Case {
        const char* what;
        Levels levels;
        bool ok;
        ErrorCode code;
    } cases[] = {
        {"an empty list", listed({}), true, ErrorCode::NoMoreItems},
        {"form 3", Levels{3, 1, 2, 3, {1}}, false, ErrorCode::NoMoreItems},
        {"form 0", Levels{}, false, ErrorCode::NoMoreItems},
        {"sixteen levels: the count would wrap to 0", listed(numbered(16)), false,
         ErrorCode::Vxp20InvalidArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // NoMoreItems is set beforehand as a marker: a case expecting it shows the write left the
        // error code untouched.
        set_last_error_code(ErrorCode::NoMoreItems);
        EXPECT_EQ(f.light->SetColorTemperatureLevels(c.levels), c.ok);
        EXPECT_EQ(last_error_status().code, c.code);
        EXPECT_TRUE(f.device->frames().empty());
    }
}

TEST(IlluminationLightFeature, AFailedPageEndsTheWrite) {
    Fixture f;
    f.device->script(FakeOutcome::device_error(5));
    // Nine levels need two pages, but the error reply to the first page stops the write after one
    // frame.
    EXPECT_FALSE(f.light->SetBrightnessLevels(listed(numbered(9))));
    EXPECT_EQ(f.device->frames().size(), 1u);
}

// Records each callback as a line of text, so a test can check both the order and the arguments of
// deliveries.
class LightEvents : public Subscriber<IIFeature1990IlluminationLight::Report> {
public:
    void onIlluminationChanged(bool on) override { add("illumination " + std::to_string(on)); }
    void onBrightnessChanged(std::uint16_t v) override { add("brightness " + std::to_string(v)); }
    void onColorTemperatureChanged(std::uint16_t v) override {
        add("temperature " + std::to_string(v));
    }
    void onBrightnessEffectiveMaxChanged(std::uint16_t v) override {
        add("max " + std::to_string(v));
    }
    void onBrightnessClamped(IIFeature1990IlluminationLight::BrightnessClampedEventSource source,
                             std::uint16_t v) override {
        // Prints the clamp source as its numeric value, so byte 02 shows as 2.
        add("clamped " + std::to_string(int(source)) + " " + std::to_string(v));
    }
    void onUnexpectedResponseReceived(std::uint32_t function, std::uint32_t software) override {
        add("unexpected " + std::to_string(function) + " " + std::to_string(software));
    }
    std::vector<std::string> calls;

private:
    void add(std::string call) { calls.push_back(std::move(call)); }
};

TEST(IlluminationLightFeature, EventsAndUnexpectedReplies) {
    const std::string prefix = "IFeature1990IlluminationLight::Report::";
    struct Case {
        const char* what;
        std::function<void(Light&)> raise;
        std::vector<std::string> calls;
        std::string handler;
    } cases[] = {
        {"0: 01 00",
         [](Light& l) {
             l.onFeatureReport(0, {0x01, 0x00});
         },
         {"illumination 1"},
         "onIlluminationChanged"},
        {"0: 02 00, only 1 is on",
         [](Light& l) {
             // Only byte value 1 counts as on; 02 reports off.
             l.onFeatureReport(0, {0x02, 0x00});
         },
         {"illumination 0"},
         "onIlluminationChanged"},
        {"1: 01 2C",
         [](Light& l) {
             l.onFeatureReport(1, {0x01, 0x2C});
         },
         {"brightness 300"},
         "onBrightnessChanged"},
        {"2: 19 64",
         [](Light& l) {
             l.onFeatureReport(2, {0x19, 0x64});
         },
         {"temperature 6500"},
         "onColorTemperatureChanged"},
        {"3: 03 E8",
         [](Light& l) {
             l.onFeatureReport(3, {0x03, 0xE8});
         },
         {"max 1000"},
         "onBrightnessEffectiveMaxChanged"},
        {"4: 02 01 2C",
         [](Light& l) {
             // Byte 0 is the clamp source, and bytes 1–2 are the big-endian value 0x012C = 300.
             l.onFeatureReport(4, {0x02, 0x01, 0x2C});
         },
         {"clamped 2 300"},
         "onBrightnessClamped"},
        {"4 with two bytes",
         [](Light& l) {
             // A report shorter than its event needs delivers nothing and, as checked below,
             // leaves the error code at Success.
             l.onFeatureReport(4, {0x02, 0x01});
         },
         {},
         ""},
        {"0 with one byte", [](Light& l) { l.onFeatureReport(0, {0x01}); }, {}, ""},
        {"5",
         [](Light& l) {
             // Event 5 has no handler, so it is dropped.
             l.onFeatureReport(5, {0x01, 0x02, 0x03});
         },
         {},
         ""},
        {"an unexpected reply of function 3 from software 1",
         [](Light& l) { l.onUnexpectedResponse(3, 1, {}); },
         {"unexpected 3 1"},
         "onUnexpectedResponseReceived"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // Every delivery passes through this executor, which records the handler's label. A case
        // with no calls therefore expects no labels.
        auto labels = std::make_shared<LabelExecutor>();
        LightEvents seen;
        seen.subscribe(f.light, executor(labels));
        set_last_error_code(ErrorCode::Success);
        c.raise(*f.light);
        EXPECT_EQ(seen.calls, c.calls);
        EXPECT_EQ(last_error_status().code, ErrorCode::Success);
        // One label per expected call, each being the report interface's prefix plus the handler
        // name.
        EXPECT_EQ(labels->labels(), std::vector<std::string>(c.calls.size(), prefix + c.handler));
    }

    // Routed by the device like any other reply of another program.
    Fixture f;
    LightEvents seen;
    // An immediate executor delivers during the call, so seen.calls can be checked right after the
    // injection.
    seen.subscribe(f.light, immediate_executor());
    // Function 9 from software 4 reaches the handler as "unexpected 9 4".
    f.device->inject_unexpected_response(kIndex, 9, 4, {0x00});
    EXPECT_EQ(seen.calls, std::vector<std::string>{"unexpected 9 4"});
}

TEST(IlluminationLightFeature, RequestFailuresPassThrough) {
    Fixture f;
    bool on = false;
    std::uint16_t value = 0;
    Info info;
    Levels levels;
    // Each entry pairs an operation with the function number its frame carries. The level write
    // and its flag share 6, and the colour temperature pair shares 11.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetIllumination", 0, [&] { return f.light->GetIllumination(&on); }},
            {"SetIllumination", 1, [&] { return f.light->SetIllumination(true); }},
            {"GetBrightnessInfo", 2, [&] { return f.light->GetBrightnessInfo(&info); }},
            {"GetBrightness", 3, [&] { return f.light->GetBrightness(&value); }},
            {"SetBrightness", 4, [&] { return f.light->SetBrightness(1); }},
            {"GetBrightnessLevels", 5, [&] { return f.light->GetBrightnessLevels(&levels); }},
            {"SetBrightnessLevels", 6, [&] { return f.light->SetBrightnessLevels(listed({1})); }},
            {"SendBrightnessLevelsFlag", 6, [&] { return f.light->SendBrightnessLevelsFlag(); }},
            {"GetColorTemperatureInfo", 7, [&] { return f.light->GetColorTemperatureInfo(&info); }},
            {"GetColorTemperature", 8, [&] { return f.light->GetColorTemperature(&value); }},
            {"SetColorTemperature", 9, [&] { return f.light->SetColorTemperature(1); }},
            {"GetColorTemperatureLevels", 10,
             [&] { return f.light->GetColorTemperatureLevels(&levels); }},
            {"SetColorTemperatureLevels", 11,
             [&] { return f.light->SetColorTemperatureLevels(listed({1})); }},
            {"SendColorTemperatureLevelsFlag", 11,
             [&] { return f.light->SendColorTemperatureLevelsFlag(); }},
            {"GetBrightnessEffectiveMax", 12,
             [&] { return f.light->GetBrightnessEffectiveMax(&value); }},
        });
}

} // namespace
} // namespace ffbtest::features
