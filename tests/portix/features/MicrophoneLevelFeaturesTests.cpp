// Microphone and headphone levels: blend adjust (0x8350), headphone adjust
// (0x8360) and gain adjust (0x8370) with its typed settings. Request frames,
// reply decoding, sub-records of every type in both directions, events whose
// payload is shorter than they read, and failures; worked out by hand.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/gaming_audio/Feature8350MicrophoneBlendAdjust.hpp"
#include "features/gaming_audio/Feature8360MicrophoneHeadphoneAdjust.hpp"
#include "features/gaming_audio/Feature8370MicrophoneGainAdjust.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Blend = Feature8350MicrophoneBlendAdjust;
using Mode = IIFeature8350MicrophoneBlendAdjust::Mode;
using Headphone = Feature8360MicrophoneHeadphoneAdjust;
using Gain = Feature8370MicrophoneGainAdjust;
using Info = IIFeature8370MicrophoneGainAdjust::FeatureInfo;

// Feature index used by every fixture and expected frame in this file.
constexpr std::uint8_t kIndex = 13;

template <class F>
struct Fixture {
    // device is declared before feature, so it exists when make runs.
    explicit Fixture(int id) : feature(device->make<F>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<F> feature;
};

// Zero-fills to sixteen bytes, the size of a full report or block.
Bytes padded(Bytes bytes) {
    bytes.resize(16, 0);
    return bytes;
}

// Joins decimals with single spaces, so join({1, 2, 255}) is "1 2 255" and an empty list gives "".
std::string join(const std::vector<unsigned>& values) {
    std::string out;
    for (auto v : values) {
        out += (out.empty() ? "" : " ") + std::to_string(v);
    }
    return out;
}

// One getter: its request, the reply it reads, and the values it hands back.
struct ReadCase {
    const char* operation;
    // Runs the getter and, only if it succeeds, stores its outputs in the vector in a fixed order.
    std::function<bool(std::vector<unsigned>&)> call;
    Bytes frame;
    // The reply the getter reads in full. Dropping its last byte must make the getter fail.
    Bytes reply;
    std::vector<unsigned> values;
};

// Runs each case twice. With its full reply the getter must return the expected values and send
// exactly one frame. With the reply one byte short it must fail with CommandResponseTooShort and
// store nothing.
void expect_reads(const std::shared_ptr<FakeDevice>& device, const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // Cleared so frames() holds just this case's request.
        device->clear_requests();
        device->script(FakeOutcome::payload(c.reply));
        std::vector<unsigned> values;
        ASSERT_TRUE(c.call(values));
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(device->frames(), std::vector<Bytes>{c.frame});
        // One byte fewer than it reads: nothing written.
        device->script(exact_reply(Bytes(c.reply.begin(), c.reply.end() - 1)));
        // Emptied after the first call. Since the lambdas assign only on success, an empty vector
        // afterwards shows the failed call stored nothing.
        values.clear();
        set_last_error_code(ErrorCode::Success);
        EXPECT_FALSE(c.call(values));
        EXPECT_TRUE(values.empty());
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    }
}

// Turns read cases into request-failure operations. It recovers each function number from the top
// four bits of frame byte 3.
std::vector<Operation> as_failures(const std::vector<ReadCase>& cases) {
    std::vector<Operation> out;
    for (const auto& c : cases) {
        // c is copied into the lambda, so each operation carries its own call and frame.
        out.push_back({c.operation, static_cast<std::uint8_t>(c.frame[3] >> 4), [c] {
                           std::vector<unsigned> values;
                           return c.call(values);
                       }});
    }
    return out;
}

// ---- 0x8350 ----

std::vector<ReadCase> blend_reads(Blend& b) {
    return {
        {"getInfo",
         [&b](auto& v) {
             unsigned a = 0;
             // The comma expression stores the output and yields true, and && skips the store when
             // the getter fails.
             return b.getInfo(a) && (v = {a}, true);
         },
         request_frame(kIndex, 0),
         {0x07},
         {7}},
        {"getMicBlendLevel(1, 2)",
         [&b](auto& v) {
             unsigned r0 = 0, r1 = 0, r3 = 0;
             bool flag = true;
             // 0x101 goes out as its low byte, 01. The reply 01 02 00 05 yields r0 = 1, r1 = 2, a
             // false flag from the zero byte 2, and r3 = 5.
             return b.getMicBlendLevel(0x101, 2, r0, r1, flag, r3) &&
                    (v = {r0, r1, flag, r3}, true);
         },
         request_frame(kIndex, 1, {0x01, 0x02}),
         {0x01, 0x02, 0x00, 0x05},
         {1, 2, 0, 5}},
        {"setMicBlendLevel(1, 2, 3): flag from byte 3",
         [&b](auto& v) {
             unsigned r0 = 0, r1 = 0, r2 = 0;
             bool flag = false;
             // The reply 01 02 05 01 yields r0 = 1, r1 = 2, a true flag from byte 3 and r2 = 5
             // from byte 2. The flag and the last value sit in swapped positions compared with
             // getMicBlendLevel.
             return b.setMicBlendLevel(1, 2, 3, r0, r1, flag, r2) && (v = {r0, r1, flag, r2}, true);
         },
         request_frame(kIndex, 2, {0x01, 0x02, 0x03}),
         {0x01, 0x02, 0x05, 0x01},
         {1, 2, 1, 5}},
        {"getMicBlendStatus",
         [&b](auto& v) {
             unsigned a = 0;
             // 0xFF comes back as 255.
             return b.getMicBlendStatus(a) && (v = {a}, true);
         },
         request_frame(kIndex, 3),
         {0xFF},
         {255}},
        {"getMicBlendPair(4)",
         [&b](auto& v) {
             unsigned r0 = 0, r1 = 0;
             return b.getMicBlendPair(4, r0, r1) && (v = {r0, r1}, true);
         },
         request_frame(kIndex, 4, {0x04}),
         {0x0A, 0x0B},
         {10, 11}},
        {"getMicMode(5)",
         [&b](auto& v) {
             unsigned r0 = 0;
             Mode m{};
             // Byte 1, 0xFE, comes back as Mode 254, a value no mode name covers.
             return b.getMicMode(5, r0, m) && (v = {r0, unsigned(m)}, true);
         },
         request_frame(kIndex, 5, {0x05}),
         {0x0C, 0xFE},
         {12, 254}},
        {"setMicMode(3, Sidetone Blend)",
         [&b](auto& v) {
             unsigned r0 = 0;
             Mode m{};
             // SidetoneBlend goes out as 02, the number modeName maps to "Sidetone Blend". The
             // reply's mode byte 07 comes back as 7.
             return b.setMicMode(3, Mode::SidetoneBlend, r0, m) && (v = {r0, unsigned(m)}, true);
         },
         request_frame(kIndex, 6, {0x03, 0x02}),
         {0x00, 0x07},
         {0, 7}},
    };
}

TEST(MicrophoneBlendAdjustFeature, RequestsAndReplies) {
    Fixture<Blend> f(0x8350);
    const auto reads = blend_reads(*f.feature);
    expect_reads(f.device, reads);
    // The same read cases drive the request-failure checks.
    expect_request_failures(f.device, kIndex, as_failures(reads));
}

// Only 0, 1 and 2 have names; every other value, negative ones included, gives "UNKNOWN MODE".
TEST(MicrophoneBlendAdjustFeature, ModeNames) {
    Fixture<Blend> f(0x8350);
    EXPECT_EQ(f.feature->modeName(0), "Microphone Gain");
    EXPECT_EQ(f.feature->modeName(1), "Headphone Volume");
    EXPECT_EQ(f.feature->modeName(2), "Sidetone Blend");
    EXPECT_EQ(f.feature->modeName(7), "UNKNOWN MODE");
    EXPECT_EQ(f.feature->modeName(-1), "UNKNOWN MODE");
}

template <class E>
struct Recorder : Subscriber<E> {
    std::vector<std::string> calls;
    std::shared_ptr<LabelExecutor> labels = std::make_shared<LabelExecutor>();
    void add(std::string call) { calls.push_back(std::move(call)); }
};

// handler and code default to no handler and Success, for cases that call nothing and set no
// error.
struct EventCase {
    const char* what;
    unsigned event;
    Bytes payload;
    std::vector<std::string> calls;
    std::string handler = "";
    ErrorCode code = ErrorCode::Success;
};

// Each case gets a fresh fixture and recorder, a cleared last error and then one report. The test
// compares the calls, the error code and one label per call.
template <class F, class R>
void expect_events(int id, const std::string& prefix, const std::vector<EventCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<F> f(id);
        R seen;
        seen.subscribe(f.feature, executor(seen.labels));
        // Cleared so a CommandResponseTooShort seen afterwards comes from this report.
        set_last_error_code(ErrorCode::Success);
        f.feature->onFeatureReport(c.event, c.payload);
        EXPECT_EQ(seen.calls, c.calls);
        EXPECT_EQ(last_error_status().code, c.code);
        EXPECT_EQ(seen.labels->labels(),
                  std::vector<std::string>(c.calls.size(), prefix + c.handler));
    }
}

struct BlendEvents : Recorder<IIFeature8350MicrophoneBlendAdjust::Report> {
    void onMicBlendLevelChanged(int a, int b, int c) override {
        // Event 0's byte 0xFF is expected as 255, so the feature passes the byte zero-extended; a
        // sign-extended -1 would convert to a huge unsigned.
        add("level " + join({unsigned(a), unsigned(b), unsigned(c)}));
    }
    void onMicModeChanged(int a, Mode m) override {
        add("mode " + join({unsigned(a), unsigned(m)}));
    }
};

TEST(MicrophoneBlendAdjustFeature, Events) {
    // Event 0 needs three bytes and event 1 needs two. Shorter payloads set
    // CommandResponseTooShort and call nothing. Event 2 calls nothing, and an empty payload sets
    // the error even for event 2.
    expect_events<Blend, BlendEvents>(
        0x8350, "Feature8350MicrophoneBlendAdjust::Report::",
        {
            {"0: 01 02 FF", 0, {0x01, 0x02, 0xFF}, {"level 1 2 255"}, "onMicBlendLevelChanged"},
            {"1: 03 09", 1, {0x03, 0x09}, {"mode 3 9"}, "onMicModeChanged"},
            {"2", 2, padded({0x01}), {}},
            {"empty", 2, {}, {}, "", ErrorCode::CommandResponseTooShort},
            {"0 with two bytes", 0, {0x01, 0x02}, {}, "", ErrorCode::CommandResponseTooShort},
            {"1 with one byte", 1, {0x01}, {}, "", ErrorCode::CommandResponseTooShort},
        });
}

// ---- 0x8360 ----

std::vector<ReadCase> headphone_reads(Headphone& h) {
    return {
        {"getInfo",
         [&h](auto& v) {
             unsigned a = 0;
             return h.getInfo(a) && (v = {a}, true);
         },
         request_frame(kIndex, 0),
         {0x03},
         {3}},
        {"getJackInfo(2)",
         [&h](auto& v) {
             unsigned r0 = 0, r1 = 0;
             return h.getJackInfo(2, r0, r1) && (v = {r0, r1}, true);
         },
         request_frame(kIndex, 1, {0x02}),
         {0x04, 0x05},
         {4, 5}},
        {"getJackLevel(2, 0x1FF)",
         [&h](auto& v) {
             unsigned r0 = 0, r1 = 0, r2 = 0, r3 = 0;
             // Only the low byte of 0x1FF goes out, as FF.
             return h.getJackLevel(2, 0x1FF, r0, r1, r2, r3) && (v = {r0, r1, r2, r3}, true);
         },
         request_frame(kIndex, 2, {0x02, 0xFF}),
         {0x01, 0x02, 0x03, 0x04},
         {1, 2, 3, 4}},
        {"setJackLevel(2, 1, -1)",
         [&h](auto& v) {
             unsigned r0 = 0, r1 = 0, r2 = 0;
             // -1 goes out as FF.
             return h.setJackLevel(2, 1, -1, r0, r1, r2) && (v = {r0, r1, r2}, true);
         },
         request_frame(kIndex, 3, {0x02, 0x01, 0xFF}),
         {0x09, 0x08, 0x07},
         {9, 8, 7}},
    };
}

TEST(MicrophoneHeadphoneAdjustFeature, RequestsAndReplies) {
    Fixture<Headphone> f(0x8360);
    const auto reads = headphone_reads(*f.feature);
    expect_reads(f.device, reads);
    expect_request_failures(f.device, kIndex, as_failures(reads));
}

struct HeadphoneEvents : Recorder<IIFeature8360MicrophoneHeadphoneAdjust::Report> {
    void onJackLevelChanged(int jack, bool flag, std::vector<int> levels) override {
        // Jack, flag and every level end up in one space-separated line.
        std::vector<unsigned> all{unsigned(jack), flag};
        all.insert(all.end(), levels.begin(), levels.end());
        add(join(all));
    }
};

TEST(MicrophoneHeadphoneAdjustFeature, Events) {
    // In event 0, byte 0 is the jack and byte 1 the flag (01 gives true, 02 false). Every later
    // byte is a level, so a 16-byte report gives fourteen levels and a 2-byte report none. Event 0
    // needs two bytes, event 1 calls nothing, and an empty payload sets the error.
    expect_events<Headphone, HeadphoneEvents>(
        0x8360, "Feature8360MicrophoneHeadphoneAdjust::Report::onJackLevelChanged",
        {
            {"0: 01 02 10 20 and zeros",
             0,
             padded({0x01, 0x02, 0x10, 0x20}),
             {"1 0 16 32 0 0 0 0 0 0 0 0 0 0 0 0"}},
            {"0: 01 01 FF", 0, {0x01, 0x01, 0xFF}, {"1 1 255"}},
            {"0: 01 01: no levels", 0, {0x01, 0x01}, {"1 1"}},
            {"0 with one byte", 0, {0x01}, {}, "", ErrorCode::CommandResponseTooShort},
            {"empty", 1, {}, {}, "", ErrorCode::CommandResponseTooShort},
            {"1", 1, {0x01, 0x01}, {}},
        });
}

// ---- 0x8370 ----

std::vector<ReadCase> gain_reads(Gain& g) {
    return {
        {"getInfo",
         [&g](auto& v) {
             unsigned a = 0;
             return g.getInfo(a) && (v = {a}, true);
         },
         request_frame(kIndex, 0),
         {0x02},
         {2}},
        {"getMicInfo(1)",
         [&g](auto& v) {
             unsigned r0 = 0, r1 = 0, r2 = 0;
             return g.getMicInfo(1, r0, r1, r2) && (v = {r0, r1, r2}, true);
         },
         request_frame(kIndex, 1, {0x01}),
         {0x0A, 0x0B, 0x0C},
         {10, 11, 12}},
        {"getMicFeature(1, 2)",
         [&g](auto& v) {
             unsigned r0 = 0, r1 = 0, r2 = 0, r3 = 0;
             return g.getMicFeature(1, 2, r0, r1, r2, r3) && (v = {r0, r1, r2, r3}, true);
         },
         request_frame(kIndex, 2, {0x01, 0x02}),
         {0x01, 0x02, 0x03, 0x04},
         {1, 2, 3, 4}},
        {"setMicFeature(1, 2, 3)",
         [&g](auto& v) {
             unsigned r0 = 0, r1 = 0, r2 = 0;
             return g.setMicFeature(1, 2, 3, r0, r1, r2) && (v = {r0, r1, r2}, true);
         },
         request_frame(kIndex, 3, {0x01, 0x02, 0x03}),
         {0x05, 0x06, 0x07},
         {5, 6, 7}},
    };
}

// getMicFeatureInfo and setMicFeatureInfo are added by hand as functions 2 and 3, because their
// outputs do not fit a ReadCase.
TEST(MicrophoneGainAdjustFeature, RequestsAndReplies) {
    Fixture<Gain> f(0x8370);
    const auto reads = gain_reads(*f.feature);
    expect_reads(f.device, reads);
    Info info;
    unsigned r0 = 0, r1 = 0, type = 0;
    auto operations = as_failures(reads);
    operations.push_back({"getMicFeatureInfo", 2,
                          [&] { return f.feature->getMicFeatureInfo(1, 2, r0, r1, type, info); }});
    operations.push_back(
        {"setMicFeatureInfo", 3, [&] { return f.feature->setMicFeatureInfo(1, 0, info); }});
    expect_request_failures(f.device, kIndex, operations);
}

// Every member of a setting as text: value, then bit0 to byte8.
std::string members(const Info& i, unsigned type) {
    if (type <= 4) {
        return join({i.value});
    }
    return join(
        {i.bit0, i.bit1, i.bit2, i.bytes1to2, i.bytes3to4, i.byte5, i.byte6, i.byte7, i.byte8});
}

// Every sub-record field is set to 0xEE (0xEEEE for the words), so a field the read skips prints
// as 238 or 61166.
Info untouched() {
    Info i;
    i.bit0 = 0xEE;
    i.bit1 = 0xEE;
    i.bit2 = 0xEE;
    i.bytes1to2 = 0xEEEE;
    i.bytes3to4 = 0xEEEE;
    i.byte5 = i.byte6 = i.byte7 = i.byte8 = 0xEE;
    return i;
}

// Bytes 0 and 1 feed the two leading outputs and byte 2 is the type. Bytes 3 to 11 form a full
// sub-record: flags 05, word 01 2C, word 00 10, then 07, 08, F9 and FF.
Bytes setting_reply(Byte type) {
    return padded({0x00, 0x01, type, 0x05, 0x01, 0x2C, 0x00, 0x10, 0x07, 0x08, 0xF9, 0xFF});
}

TEST(MicrophoneGainAdjustFeature, ReadsTypedSettings) {
    // Type 5 reads bits 0 to 2 of byte 3 as 1 0 1, the words as 300 and 16, then 7, 8, 249 and
    // 255. Type 7 turns F9 into 9, and type 6 stops before byte7. Types 0 and 3 read byte 3 as
    // value, with type 0 inverted. Type 8 writes no field.
    struct Case {
        const char* what;
        Bytes reply;
        bool ok;
        std::string info;
    } cases[] = {
        {"type 5", setting_reply(5), true, "1 0 1 300 16 7 8 249 255"},
        {"type 7: byte 7 keeps its low bits", setting_reply(7), true, "1 0 1 300 16 7 8 9 255"},
        {"type 6: bytes 7 and 8 left", setting_reply(6), true, "1 0 1 300 16 7 8 238 238"},
        {"type 0: 0 is true", padded({0x00, 0x01, 0x00, 0x00}), true, "1"},
        {"type 0: 1 is false", padded({0x00, 0x01, 0x00, 0x01}), true, "0"},
        {"type 3", padded({0x00, 0x01, 0x03, 0xAB}), true, "171"},
        {"type 8: untouched", setting_reply(8), false, "238 238 238 61166 61166 238 238 238 238"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Gain> f(0x8370);
        f.device->script(exact_reply(c.reply));
        Info info = untouched();
        unsigned r0 = 9, r1 = 9, type = 9;
        set_last_error_code(ErrorCode::Success);
        // The mic 0x101 goes out as its low byte, 01, matching the expected frame.
        EXPECT_EQ(f.feature->getMicFeatureInfo(0x101, 2, r0, r1, type, info), c.ok);
        // Even the unknown type 8 leaves the last error at Success.
        EXPECT_EQ(last_error_status().code, ErrorCode::Success);
        // r0, r1 and type are written from reply bytes 0 to 2 in every case, type 8 included.
        EXPECT_EQ(join({r0, r1, type}), join({0, 1, c.reply[2]}));
        // A failed read is printed as a type 5 sub-record, showing that every field still holds
        // its 0xEE marker.
        EXPECT_EQ(members(info, c.ok ? type : 5), c.info);
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{request_frame(kIndex, 2, {0x01, 0x02})});
    }

    // Sixteen bytes are needed whatever the type.
    Fixture<Gain> f(0x8370);
    // Fifteen bytes is one short, and the length check comes before any write, so r0, r1 and type
    // keep their 9s.
    Bytes fifteen = setting_reply(0);
    fifteen.pop_back();
    f.device->script(exact_reply(fifteen));
    Info info = untouched();
    unsigned r0 = 9, r1 = 9, type = 9;
    EXPECT_FALSE(f.feature->getMicFeatureInfo(0, 2, r0, r1, type, info));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(join({r0, r1, type}), "9 9 9");
}

Info full_setting() {
    // Sub-record used for the writes. 300 and 16 go out high byte first, and byte7 = 0xF9 shows
    // the type 7 mask.
    Info i;
    i.bit0 = 1;
    i.bit1 = 0;
    i.bit2 = 5; // any non-zero byte is true
    i.bytes1to2 = 300;
    i.bytes3to4 = 16;
    i.byte5 = 7;
    i.byte6 = 8;
    i.byte7 = 0xF9;
    i.byte8 = 0xFF;
    return i;
}

TEST(MicrophoneGainAdjustFeature, WritesTypedSettings) {
    // Types 0 to 4 send only value. Type 0 sends 1 as 00 and 0 as 01, and type 4 sends the byte
    // unchanged.
    Info on;
    on.value = 1;
    Info off;
    off.value = 0;
    Info level;
    level.value = 0xAB;
    // The block holds the mic's low byte, the type, then the sub-record. bit0 to bit2 pack into
    // one byte (1, 0 and a non-zero 5 give 0x05) and the words go high byte first. Type 6 stops
    // after byte6, and type 7 sends byte7 0xF9 as 0x09.
    struct Case {
        const char* what;
        int mic;
        Byte type;
        Info info;
        Bytes block;
    } cases[] = {
        {"type 0 true", 2, 0, on, {0x02, 0x00, 0x00}},
        {"type 0 false", 2, 0, off, {0x02, 0x00, 0x01}},
        {"type 4", 0x103, 4, level, {0x03, 0x04, 0xAB}},
        {"type 5",
         0,
         5,
         full_setting(),
         {0x00, 0x05, 0x05, 0x01, 0x2C, 0x00, 0x10, 0x07, 0x08, 0xF9, 0xFF}},
        {"type 6: seven sub-record bytes",
         0,
         6,
         full_setting(),
         {0x00, 0x06, 0x05, 0x01, 0x2C, 0x00, 0x10, 0x07, 0x08}},
        {"type 7: byte 7 masked",
         0,
         7,
         full_setting(),
         {0x00, 0x07, 0x05, 0x01, 0x2C, 0x00, 0x10, 0x07, 0x08, 0x09, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Gain> f(0x8370);
        // An empty payload is enough, since only the sent frame is checked.
        f.device->script(FakeOutcome::payload({}));
        EXPECT_TRUE(f.feature->setMicFeatureInfo(c.mic, c.type, c.info));
        Bytes block = c.block;
        // The expected block is zero-filled to fifteen bytes, not sixteen.
        block.resize(15, 0);
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{request_frame(kIndex, 3, block)});
    }
    Fixture<Gain> f(0x8370);
    // Type 8 is refused: the call returns false, sends no frame and leaves the preset NoMoreItems
    // untouched.
    set_last_error_code(ErrorCode::NoMoreItems);
    EXPECT_FALSE(f.feature->setMicFeatureInfo(0, 8, full_setting()));
    EXPECT_EQ(last_error_status().code, ErrorCode::NoMoreItems);
    EXPECT_TRUE(f.device->frames().empty());
}

struct GainEvents : Recorder<IIFeature8370MicrophoneGainAdjust::Report> {
    void onMicLevelChanged(int mic, std::vector<unsigned char> levels) override {
        std::vector<unsigned> all{unsigned(mic)};
        // The mic and all its levels end up in one line.
        all.insert(all.end(), levels.begin(), levels.end());
        add("level " + join(all));
    }
    void onMicMuteChanged(int mic, bool muted) override {
        add("mute " + join({unsigned(mic), muted}));
    }
    void onMicFeatureInfoChanged(int mic, int type, Info info) override {
        const auto t = static_cast<unsigned>(type);
        // Types above 7 print "-", since members would print nine fields for them.
        add("info " + join({unsigned(mic), t}) + ": " + (t > 7 ? "-" : members(info, t)));
    }
};

TEST(MicrophoneGainAdjustFeature, Events) {
    // Mic 4, type 5 and a nine-byte sub-record. type5_short drops the last byte, and type6 carries
    // only the seven bytes type 6 uses; its byte7 and byte8 reach the handler as 0.
    const Bytes type5{0x04, 0x05, 0x05, 0x01, 0x2C, 0x00, 0x10, 0x07, 0x08, 0xF9, 0xFF};
    Bytes type5_short = type5;
    type5_short.pop_back();
    const Bytes type6{0x04, 0x06, 0x05, 0x01, 0x2C, 0x00, 0x10, 0x07, 0x08};
    // In event 0, byte 0 is the mic and each later byte a level: fifteen for a 16-byte report,
    // none for one byte. Event 1 needs two bytes, with 01 muted and FF not. Event 2 needs the
    // sub-record its type uses and still calls for type 9. Event 3 calls nothing, and an empty
    // payload sets the error.
    expect_events<Gain, GainEvents>(
        0x8370, "Feature8370MicrophoneGainAdjust::Report::",
        {
            {"0: a long report",
             0,
             padded({0x02, 0x10, 0x20}),
             {"level 2 16 32 0 0 0 0 0 0 0 0 0 0 0 0 0"},
             "onMicLevelChanged"},
            {"0: 02", 0, {0x02}, {"level 2"}, "onMicLevelChanged"},
            {"1: 03 01", 1, {0x03, 0x01}, {"mute 3 1"}, "onMicMuteChanged"},
            {"1: 03 FF", 1, {0x03, 0xFF}, {"mute 3 0"}, "onMicMuteChanged"},
            {"1 with one byte", 1, {0x03}, {}, "", ErrorCode::CommandResponseTooShort},
            {"2: type 5",
             2,
             type5,
             {"info 4 5: 1 0 1 300 16 7 8 249 255"},
             "onMicFeatureInfoChanged"},
            {"2: type 6 of 9 bytes",
             2,
             type6,
             {"info 4 6: 1 0 1 300 16 7 8 0 0"},
             "onMicFeatureInfoChanged"},
            {"2: type 0", 2, {0x04, 0x00, 0x00}, {"info 4 0: 1"}, "onMicFeatureInfoChanged"},
            {"2: type 9 still calls", 2, {0x04, 0x09}, {"info 4 9: -"}, "onMicFeatureInfoChanged"},
            {"2: type 5 one byte short",
             2,
             type5_short,
             {},
             "",
             ErrorCode::CommandResponseTooShort},
            {"2: type 1 without its byte",
             2,
             {0x04, 0x01},
             {},
             "",
             ErrorCode::CommandResponseTooShort},
            {"2 with one byte", 2, {0x04}, {}, "", ErrorCode::CommandResponseTooShort},
            {"empty", 3, {}, {}, "", ErrorCode::CommandResponseTooShort},
            {"3", 3, {0x01, 0x02}, {}},
        });
}

} // namespace
} // namespace ffbtest::features
