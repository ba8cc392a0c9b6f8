// Keyboard backlight features 0x1981 (a level), 0x1982 (a configuration
// record with little-endian values, an information query, a setter) and
// 0x1983 (flags, a value with four switches, a status): request frames,
// decoding, events and short replies. Expected bytes are worked out by hand
// from the wire formats.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/power_lighting/Feature1981KeyboardBacklight.hpp"
#include "features/power_lighting/Feature1982Backlight.hpp"
#include "features/power_lighting/Feature1983KeyboardBacklight.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Config = IIFeature1982Backlight::BacklightConfig;
using Values = IIFeature1982Backlight::BacklightValues;

// The one feature index all three backlight features are registered under; every frame and failure
// entry below addresses it.
constexpr std::uint8_t kIndex = 8;

template <class T>
struct On {
    // The same order rule as any fixture holding both: device is declared before feature, so it
    // exists before the initializer list calls make on it.
    explicit On(int id) : feature(device->make<T>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<T> feature;
};

// The record of the 14-byte reply 01 3D A5 7F 00 09 10 27 00 00 00 00 FF 00.
const Bytes kConfigReply{0x01, 0x3D, 0xA5, 0x7F, 0x00, 0x09, 0x10,
                         0x27, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00};
// How kConfigReply decodes. Bit 0 of byte 0 gives 1. Byte 1, 0x3D, gives bits 0-2 as true, false,
// true and bits 3-5 as 7. Byte 5 gives 9. Bytes 6-7, 10 27, read low byte first as 10000. Bytes
// 8-11 give 0 and 0, and bytes 12-13, FF 00, give 255.
const Config kConfig{1, true, false, true, 7, 9, 10000, 0, 0, 255};

// One operation: what it sends for a padded reply of zeros.
struct Frame {
    const char* operation;
    std::function<bool()> call;
    Bytes frame;
};

template <class T>
void expect_frames(On<T>& f, const std::vector<Frame>& cases) {
    // For each case the request log is cleared and one zero-padded reply is scripted. The call
    // must succeed and send exactly the one expected frame, with cache mode 0 on that request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        f.device->clear_requests();
        f.device->script(FakeOutcome::payload({}));
        EXPECT_TRUE(c.call());
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        EXPECT_EQ(f.device->requests().at(0).cache_mode, 0);
    }
    EXPECT_TRUE(f.device->set_configured_calls().empty());
}

// Records every call of every handler as text, with its label.
class Recorder : public Subscriber<IIFeature1981KeyboardBacklight::Report>,
                 public Subscriber<IIFeature1982Backlight::Report>,
                 public Subscriber<IIFeature1983KeyboardBacklight::Report> {
public:
    void onBacklightChangeEvent(std::int16_t a, std::int16_t b, std::int16_t c) override {
        add("change", {a, b, c});
    }
    void onBacklightInfoEvent(Byte a, Byte b, IIFeature1982Backlight::BacklightStatus status,
                              IIFeature1982Backlight::BacklightEffect effect) override {
        add("info", {a, b, int(status), int(effect)});
    }
    void onBacklightEventChange(Byte a, Byte b,
                                IIFeature1983KeyboardBacklight::BacklightStatus status) override {
        add("event change", {a, b, int(status)});
    }
    std::vector<std::string> calls;

private:
    // Joins the handler name and its arguments as decimal ints, separated by single spaces, so an
    // event with 5, 6, 7 becomes "change 5 6 7". Enum arguments are cast to int by the handlers
    // before they get here.
    void add(const std::string& name, const std::vector<int>& args) {
        std::string text = name;
        for (int a : args) {
            text += " " + std::to_string(a);
        }
        calls.push_back(text);
    }
};

// One report fed straight to onFeatureReport, with the handler calls it must produce in order and
// the error code it must leave behind.
struct EventCase {
    const char* what;
    unsigned event;
    Bytes payload;
    std::vector<std::string> calls;
    ErrorCode code;
};

template <class T, class Report>
void expect_events(int id, const std::string& label, const std::vector<EventCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        On<T> f(id);
        auto labels = std::make_shared<LabelExecutor>();
        Recorder recorder;
        // All three Subscriber bases declare subscribe, so the call names the base for Report to
        // pick the one interface under test.
        recorder.Subscriber<Report>::subscribe(f.feature, executor(labels));
        // Resetting to Success means the error check sees only what this one report sets.
        set_last_error_code(ErrorCode::Success);
        f.feature->onFeatureReport(c.event, c.payload);
        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_EQ(last_error_status().code, c.code);
        // Each recorded call must also appear once in the executor's log under the given label, so
        // the handlers ran through the executor.
        EXPECT_EQ(labels->labels(), std::vector<std::string>(c.calls.size(), label));
    }
}

// ---- 0x1981 ----

TEST(KeyboardBacklight1981Feature, FramesAndDecoding) {
    On<Feature1981KeyboardBacklight> f(0x1981);
    // SetBacklight(0x1C8) sends only the low byte, C8, and GetBacklight below reads C8 back as
    // 200.
    expect_frames(f, {
                         {"GetBacklight", [&] { return f.feature->GetBacklight(nullptr); },
                          request_frame(kIndex, 0)},
                         {"SetBacklight(0x1C8)", [&] { return f.feature->SetBacklight(0x1C8); },
                          request_frame(kIndex, 1, {0xC8})},
                     });
    f.device->script(FakeOutcome::payload({0xC8}));
    std::int16_t level = 0;
    ASSERT_TRUE(f.feature->GetBacklight(&level));
    EXPECT_EQ(level, 200) << "zero-extended, not -56";
}

TEST(KeyboardBacklight1981Feature, Events) {
    // Events 3 and 0 both reach the handler, and a fourth byte is ignored. Bytes FF FE FD arrive
    // as 255 254 253, while two bytes are too few for three values and raise no call.
    expect_events<Feature1981KeyboardBacklight, IIFeature1981KeyboardBacklight::Report>(
        0x1981, "Feature1981KeyboardBacklight::Report::onBacklightChangeEvent",
        {
            {"index 3", 3, {0x05, 0x06, 0x07}, {"change 5 6 7"}, ErrorCode::Success},
            {"index 0, high bytes",
             0,
             {0xFF, 0xFE, 0xFD, 0x01},
             {"change 255 254 253"},
             ErrorCode::Success},
            {"two bytes", 0, {0x05, 0x06}, {}, ErrorCode::CommandResponseTooShort},
        });
}

// ---- 0x1982 ----

TEST(Backlight1982Feature, Frames) {
    On<Feature1982Backlight> f(0x1982);
    // SetBacklightConfig sends 12 bytes. The flag comes first, then a byte packing the three
    // booleans into bits 0-2 with the option in bits 3-5, then its second argument, the next
    // field, and four 16-bit values low byte first. For kConfig that is 01 3D 02 09, then 10 27
    // for 10000 and FF 00 for 255.
    expect_frames(
        f, {
               {"GetBacklightConfig",
                [&] { return f.feature->GetBacklightConfig(nullptr, nullptr, nullptr); },
                request_frame(kIndex, 0)},
               {"SetBacklightConfig(the record, 2)",
                [&] { return f.feature->SetBacklightConfig(kConfig, 2); },
                request_frame(
                    kIndex, 1,
                    {0x01, 0x3D, 0x02, 0x09, 0x10, 0x27, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00})},
               {"SetBacklightConfig: option bits beyond 3 bits are cut",
                [&] {
                    // Option 0xFF keeps only its low three bits, 7, which become 0x38 in bits 3-5.
                    // Together with false, true, false as 0x02 the byte is 0x3A, and 0x0102
                    // through 0x0708 are each sent low byte first.
                    return f.feature->SetBacklightConfig(
                        Config{0, false, true, false, 0xFF, 1, 0x0102, 0x0304, 0x0506, 0x0708}, 0);
                },
                request_frame(
                    kIndex, 1,
                    {0x00, 0x3A, 0x00, 0x01, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07})},
               {"GetBacklightInfo",
                [&] {
                    return f.feature->GetBacklightInfo(nullptr, nullptr, nullptr, nullptr, nullptr);
                },
                request_frame(kIndex, 2)},
               {"SetBacklightValue(7)", [&] { return f.feature->SetBacklightValue(7); },
                request_frame(kIndex, 3, {0x07})},
           });
}

TEST(Backlight1982Feature, DecodesConfigAndInfo) {
    On<Feature1982Backlight> f(0x1982);
    f.device->script(FakeOutcome::payload(kConfigReply));
    Config config;
    // bits2 takes byte 2, 0xA5, read from bit 0 up as 1 0 1 0 0 1 0 1, and bits3 takes byte 3,
    // 0x7F, with bits 0-6 set. Each array has one slot more than the decoder fills.
    std::array<bool, 9> bits2{};
    std::array<bool, 8> bits3{};
    ASSERT_TRUE(f.feature->GetBacklightConfig(&config, bits2.data(), bits3.data()));
    EXPECT_EQ(config, kConfig);
    EXPECT_EQ(bits2,
              (std::array<bool, 9>{true, false, true, false, false, true, false, true, false}))
        << "eight flags, nothing past them";
    EXPECT_EQ(bits3, (std::array<bool, 8>{true, true, true, true, true, true, true, false}))
        << "seven flags, nothing past them";

    // Only bit 0 of byte 0 is the flag.
    Bytes reply = kConfigReply;
    reply[0] = 0xFE;
    f.device->script(FakeOutcome::payload(reply));
    ASSERT_TRUE(f.feature->GetBacklightConfig(&config, nullptr, nullptr));
    EXPECT_EQ(config.config_flag, 0);

    // Four single bytes, then four 16-bit values low byte first: 10 27 is 10000, 01 00 is 1, and
    // so on, 12 bytes in all.
    f.device->script(FakeOutcome::payload(
        {0x01, 0x02, 0x03, 0x04, 0x10, 0x27, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00}));
    std::uint8_t b[4] = {};
    Values values;
    ASSERT_TRUE(f.feature->GetBacklightInfo(&b[0], &b[1], &b[2], &b[3], &values));
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(values, (Values{10000, 1, 2, 3}));
}

TEST(Backlight1982Feature, ShortRepliesChangeNothing) {
    On<Feature1982Backlight> f(0x1982);
    Config config = kConfig;
    // One byte short of the 14-byte record and sent unpadded, so the reply really is 13 bytes;
    // config must keep its old value.
    f.device->script(exact_reply(Bytes(kConfigReply.begin(), kConfigReply.end() - 1)));
    EXPECT_FALSE(f.feature->GetBacklightConfig(&config, nullptr, nullptr));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(config, kConfig);

    // Preset to 9s so the failed decode can be seen: an 11-byte reply, one below the 12 the info
    // needs, must leave them unchanged.
    Values values{9, 9, 9, 9};
    f.device->script(exact_reply(Bytes(11, 0x01)));
    EXPECT_FALSE(f.feature->GetBacklightInfo(nullptr, nullptr, nullptr, nullptr, &values));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(values, (Values{9, 9, 9, 9}));
}

TEST(Backlight1982Feature, Events) {
    // Only event 0 raises onBacklightInfoEvent, with its bytes as two values, a status and an
    // effect. Event 1 with four bytes raises nothing and still succeeds, but with three bytes it
    // fails, so four bytes are required before the event number is checked.
    expect_events<Feature1982Backlight, IIFeature1982Backlight::Report>(
        0x1982, "Feature1982Backlight::Report::onBacklightInfoEvent",
        {
            {"index 0", 0, {0x01, 0x02, 0x03, 0x04}, {"info 1 2 3 4"}, ErrorCode::Success},
            {"index 1", 1, {0x01, 0x02, 0x03, 0x04}, {}, ErrorCode::Success},
            {"two bytes", 0, {0x01, 0x02}, {}, ErrorCode::CommandResponseTooShort},
            {"three bytes of another index: the length comes first",
             1,
             {0x01, 0x02, 0x03},
             {},
             ErrorCode::CommandResponseTooShort},
        });
}

// ---- 0x1983 ----

TEST(KeyboardBacklight1983Feature, Frames) {
    On<Feature1983KeyboardBacklight> f(0x1983);
    // SetBacklightState sends the value high byte first, unlike the little-endian 0x1982 record,
    // then the four switches as bits 0-3. True, false, false, true gives 1 + 8 = 9, and false,
    // true, true, false gives 2 + 4 = 6.
    expect_frames(
        f, {
               {"GetBacklightFlags",
                [&] { return f.feature->GetBacklightFlags(nullptr, nullptr, nullptr, nullptr); },
                request_frame(kIndex, 0)},
               {"GetBacklightState",
                [&] {
                    return f.feature->GetBacklightState(nullptr, nullptr, nullptr, nullptr,
                                                        nullptr);
                },
                request_frame(kIndex, 1)},
               {"SetBacklightState(0x0102, true, false, false, true)",
                [&] { return f.feature->SetBacklightState(0x0102, true, false, false, true); },
                request_frame(kIndex, 2, {0x01, 0x02, 0x09})},
               {"SetBacklightState(0xFFFE, false, true, true, false)",
                [&] { return f.feature->SetBacklightState(0xFFFE, false, true, true, false); },
                request_frame(kIndex, 2, {0xFF, 0xFE, 0x06})},
               {"GetBacklightStatus",
                [&] { return f.feature->GetBacklightStatus(nullptr, nullptr, nullptr); },
                request_frame(kIndex, 3)},
           });
}

TEST(KeyboardBacklight1983Feature, Decoding) {
    On<Feature1983KeyboardBacklight> f(0x1983);
    // The four replies are consumed in call order. 0x0A is 1010 in binary, giving bits 0-3 as
    // false, true, false, true. 0xF0 sets only bits 4-7, so all four flags read false.
    f.device->script_payloads({{0x0A}, {0xF0}, {0x12, 0x34, 0x05}, {0x07, 0x08, 0x09}});
    bool flags[4] = {};
    ASSERT_TRUE(f.feature->GetBacklightFlags(&flags[0], &flags[1], &flags[2], &flags[3]));
    EXPECT_EQ(std::vector<bool>(flags, flags + 4), (std::vector<bool>{false, true, false, true}));
    ASSERT_TRUE(f.feature->GetBacklightFlags(&flags[0], &flags[1], &flags[2], &flags[3]));
    EXPECT_EQ(std::vector<bool>(flags, flags + 4), (std::vector<bool>(4, false)))
        << "bits 4-7 unused";

    std::uint16_t value = 0;
    bool s[4] = {};
    // 12 34 reads high byte first as 0x1234. 0x05 sets bits 0 and 2, giving true, false, true,
    // false.
    ASSERT_TRUE(f.feature->GetBacklightState(&value, &s[0], &s[1], &s[2], &s[3]));
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(std::vector<bool>(s, s + 4), (std::vector<bool>{true, false, true, false}));

    std::uint8_t b[3] = {};
    // The three status bytes pass through one to one.
    ASSERT_TRUE(f.feature->GetBacklightStatus(&b[0], &b[1], &b[2]));
    EXPECT_EQ(std::vector<int>(b, b + 3), (std::vector<int>{7, 8, 9}));
}

TEST(KeyboardBacklight1983Feature, Events) {
    // Event 0 dispatches, and event 2 is ignored without error. Two bytes on event 4 fail as too
    // short, so three bytes are checked before the event number.
    expect_events<Feature1983KeyboardBacklight, IIFeature1983KeyboardBacklight::Report>(
        0x1983, "Feature1983KeyboardBacklight::Report::onBacklightEventChange",
        {
            {"index 0", 0, {0x01, 0x02, 0x03}, {"event change 1 2 3"}, ErrorCode::Success},
            {"index 2", 2, {0x01, 0x02, 0x03}, {}, ErrorCode::Success},
            {"two bytes of another index", 4, {0x01, 0x02}, {}, ErrorCode::CommandResponseTooShort},
        });
}

TEST(KeyboardBacklightFeatures, RequestFailuresPassThrough) {
    // Each feature gets its own device, so failures scripted for one cannot reach another. The
    // numbers are each feature's own function numbers, as in its frame test.
    On<Feature1981KeyboardBacklight> a(0x1981);
    expect_request_failures(
        a.device, kIndex,
        {
            {"GetBacklight", 0, [&] { return a.feature->GetBacklight(nullptr); }},
            {"SetBacklight", 1, [&] { return a.feature->SetBacklight(1); }},
        });
    On<Feature1982Backlight> b(0x1982);
    expect_request_failures(
        b.device, kIndex,
        {
            {"GetBacklightConfig", 0,
             [&] { return b.feature->GetBacklightConfig(nullptr, nullptr, nullptr); }},
            {"SetBacklightConfig", 1, [&] { return b.feature->SetBacklightConfig(kConfig, 0); }},
            {"GetBacklightInfo", 2,
             [&] {
                 return b.feature->GetBacklightInfo(nullptr, nullptr, nullptr, nullptr, nullptr);
             }},
            {"SetBacklightValue", 3, [&] { return b.feature->SetBacklightValue(1); }},
        });
    On<Feature1983KeyboardBacklight> c(0x1983);
    expect_request_failures(
        c.device, kIndex,
        {
            {"GetBacklightFlags", 0,
             [&] { return c.feature->GetBacklightFlags(nullptr, nullptr, nullptr, nullptr); }},
            {"GetBacklightState", 1,
             [&] {
                 return c.feature->GetBacklightState(nullptr, nullptr, nullptr, nullptr, nullptr);
             }},
            {"SetBacklightState", 2,
             [&] { return c.feature->SetBacklightState(1, true, true, true, true); }},
            {"GetBacklightStatus", 3,
             [&] { return c.feature->GetBacklightStatus(nullptr, nullptr, nullptr); }},
        });
}

} // namespace
} // namespace ffbtest::features
