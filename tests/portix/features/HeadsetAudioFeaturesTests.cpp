// Headset audio features: sidetone (0x8300), bass tone (0x8305), equalizer
// (0x8310), jack detection (0x8320) and microphone polar pattern (0x8330).
// Request frames, reply decoding, band counts that come from the device,
// events and failures; expected bytes are worked out by hand.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/discovery/Feature0000Root.hpp"
#include "features/gaming_audio/Feature8300Sidetone.hpp"
#include "features/gaming_audio/Feature8305BassTone.hpp"
#include "features/gaming_audio/Feature8310Equalizer.hpp"
#include "features/gaming_audio/Feature8320JackDetection.hpp"
#include "features/gaming_audio/Feature8330MicrophonePolarPattern.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Sidetone = Feature8300Sidetone;
using BassTone = Feature8305BassTone;
using Equalizer = Feature8310Equalizer;
using EqInfo = IFeature8310Equalizer::EqualizerInfo;
using Jacks = Feature8320JackDetection;
using Polar = Feature8330MicrophonePolarPattern;
using Pattern = IIFeature8330MicrophonePolarPattern::PolarPattern;

constexpr std::uint8_t kIndex = 11;

// Each test or case builds its own Fixture, so scripted replies and recorded frames never carry
// over between checks; F is registered at kIndex under the given feature id.
template <class F>
struct Fixture {
    // The initializer uses `device`, which works only because `device` is declared above
    // `feature`, and members are built in declaration order.
    explicit Fixture(int id) : feature(device->make<F>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<F> feature;
};

// Pads a reply or event payload to 16 bytes with zeros. This shows that bytes past the ones a
// decoder reads are ignored; for example, FF FE FD padded still gives "255 254 253".
Bytes padded(Bytes bytes) {
    bytes.resize(16, 0);
    return bytes;
}

// Records each call of the event interface E as text, with the labels of
// the jobs that delivered them.
template <class E>
struct Recorder : Subscriber<E> {
    std::vector<std::string> calls;
    // Gets one label for each job that delivered an event; expect_events checks one label per
    // recorded call.
    std::shared_ptr<LabelExecutor> labels = std::make_shared<LabelExecutor>();
    void add(std::string call) { calls.push_back(std::move(call)); }
};

// One report fed to a fresh feature: the event index, its payload, the calls expected as text, and
// the error code expected afterwards (Success unless given).
struct EventCase {
    const char* what;
    unsigned event;
    Bytes payload;
    std::vector<std::string> calls;
    ErrorCode code = ErrorCode::Success;
};

// For each case it builds a fresh fixture and subscriber and feeds the report directly through
// onFeatureReport. It then checks the calls, the error code and that every delivery carried
// `label`.
template <class F, class R>
void expect_events(int id, const std::string& label, const std::vector<EventCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<F> f(id);
        R seen;
        seen.subscribe(f.feature, executor(seen.labels));
        // Reset first, so a code left by an earlier case cannot pass for one set by this report.
        set_last_error_code(ErrorCode::Success);
        f.feature->onFeatureReport(c.event, c.payload);
        EXPECT_EQ(seen.calls, c.calls);
        EXPECT_EQ(last_error_status().code, c.code);
        EXPECT_EQ(seen.labels->labels(), std::vector<std::string>(c.calls.size(), label));
    }
}

// ---- 0x8300 and 0x8305 ----

TEST(SidetoneAndBassToneFeatures, RequestsAndReplies) {
    Fixture<Sidetone> s(0x8300);
    unsigned value = 0;
    // Four replies, taken in call order: one for each getter and an empty one for each setter.
    s.device->script_payloads({{0xC8}, {}, {0x07}, {}});
    ASSERT_TRUE(s.feature->getSidetone(value));
    // 0xC8 must read as 200 and not as a negative signed byte.
    EXPECT_EQ(value, 200u) << "unsigned";
    EXPECT_TRUE(s.feature->setSidetone(0x80));
    ASSERT_TRUE(s.feature->getSidetoneState(value));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(s.feature->setSidetoneState(0x01, 0x32));
    // Function numbers 0 to 3 follow the call order, and each setter's arguments become its
    // parameter bytes.
    EXPECT_EQ(s.device->frames(), (std::vector<Bytes>{
                                      request_frame(kIndex, 0),
                                      request_frame(kIndex, 1, {0x80}),
                                      request_frame(kIndex, 2),
                                      request_frame(kIndex, 3, {0x01, 0x32}),
                                  }));

    Fixture<BassTone> b(0x8305);
    b.device->script_payloads({{0xFE}, {}});
    ASSERT_TRUE(b.feature->getBassTone(value));
    // 0xFE reads as 254, which again shows the byte is unsigned.
    EXPECT_EQ(value, 254u);
    EXPECT_TRUE(b.feature->setBassTone(0x40));
    EXPECT_EQ(b.device->frames(),
              (std::vector<Bytes>{request_frame(kIndex, 0), request_frame(kIndex, 1, {0x40})}));

    // Empty replies leave the value as it was.
    value = 99;
    // An exact empty reply is shorter than any getter needs, so each getter fails with
    // CommandResponseTooShort.
    s.device->script(exact_reply({}));
    EXPECT_FALSE(s.feature->getSidetone(value));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    s.device->script(exact_reply({}));
    EXPECT_FALSE(s.feature->getSidetoneState(value));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    b.device->script(exact_reply({}));
    EXPECT_FALSE(b.feature->getBassTone(value));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(value, 99u);

    // Each entry pairs a call with the function number its request is expected to carry.
    expect_request_failures(
        s.device, kIndex,
        {
            {"getSidetone", 0, [&] { return s.feature->getSidetone(value); }},
            {"setSidetone", 1, [&] { return s.feature->setSidetone(1); }},
            {"getSidetoneState", 2, [&] { return s.feature->getSidetoneState(value); }},
            {"setSidetoneState", 3, [&] { return s.feature->setSidetoneState(1, 2); }},
        });
    expect_request_failures(b.device, kIndex,
                            {
                                {"getBassTone", 0, [&] { return b.feature->getBassTone(value); }},
                                {"setBassTone", 1, [&] { return b.feature->setBassTone(1); }},
                            });
}

struct SidetoneEvents : Recorder<IIFeature8300Sidetone::Report> {
    void onSidetoneChangeEvent(unsigned a, unsigned b, unsigned c) override {
        add(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
};

struct BassToneEvents : Recorder<IIFeature8305BassTone::Report> {
    void onBassToneChangeEvent(unsigned a) override { add(std::to_string(a)); }
};

TEST(SidetoneAndBassToneFeatures, Events) {
    // Only event 0 with at least three bytes calls back. A two-byte event 0 is dropped and no
    // error code is set, since the default Success is expected.
    expect_events<Sidetone, SidetoneEvents>(
        0x8300, "Feature8300Sidetone::Report::onSidetoneChangeEvent",
        {
            {"0: 05 01 00", 0, {0x05, 0x01, 0x00}, {"5 1 0"}},
            {"0: FF FE FD", 0, padded({0xFF, 0xFE, 0xFD}), {"255 254 253"}},
            {"1: 05 01 00", 1, {0x05, 0x01, 0x00}, {}},
            {"0 with two bytes", 0, {0x05, 0x01}, {}},
        });
    // Bass tone needs all three bytes of event 0 even though the callback takes only the first.
    expect_events<BassTone, BassToneEvents>(0x8305,
                                            "Feature8305BassTone::Report::onBassToneChangeEvent",
                                            {
                                                {"0: 40 00 00", 0, {0x40, 0x00, 0x00}, {"64"}},
                                                {"0 with two bytes", 0, {0x40, 0x00}, {}},
                                                {"1", 1, {0x40, 0x00, 0x00}, {}},
                                            });
}

// ---- 0x8310 ----

TEST(EqualizerFeature, Info) {
    Fixture<Equalizer> f(0x8310);
    EqInfo info;
    // Five bytes fill the five fields in order: band count 10, then 1, 2, 0xF4 and 0x0C.
    f.device->script(exact_reply({0x0A, 0x01, 0x02, 0xF4, 0x0C}));
    ASSERT_TRUE(f.feature->getEqualizerInfo(info));
    EXPECT_EQ(info, (EqInfo{10, 1, 2, 0xF4, 0x0C}));
    EXPECT_EQ(f.device->requests().at(0).frame, request_frame(kIndex, 0));
    // The info request is sent with cache mode 1, while the band byte read below uses 0.
    EXPECT_EQ(f.device->requests().at(0).cache_mode, 1);

    f.device->script(exact_reply({0x0B, 0x01, 0x02, 0xF4}));
    // A four-byte reply is one byte short, so the call fails.
    EXPECT_FALSE(f.feature->getEqualizerInfo(info));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    // The failed call leaves the band count of 10 from the earlier successful read.
    EXPECT_EQ(info.bandCount, 10u) << "left as it was";
}

// An info reply whose first byte is the band count; the other fields do not matter for the band
// reads.
Bytes info_with_bands(std::uint8_t bands) {
    return padded({bands, 0x01, 0x02, 0x03, 0x04});
}

// Bytes 0x10 to 0x1F, so each decoded word shows which reply offsets it came from.
Bytes counting_reply() {
    Bytes reply;
    for (int i = 0; i < 16; ++i) {
        reply.push_back(static_cast<Byte>(0x10 + i));
    }
    return reply;
}

// getBandWords asks for the info and then sends function 1 with the start band. It reads
// big-endian words from reply offset 1 on, replacing the output list. The word count is the
// smaller of the bands left and (reply length minus 1) / 2. For example, 10 bands from 3 leaves 7,
// and a 16-byte reply holds (16-1)/2 = 7, giving 0x1112 to 0x1D1E; the last byte 0x1F is unused.
TEST(EqualizerFeature, BandWordsFitTheBandCountAndTheReply) {
    const Bytes reply = counting_reply();
    const std::vector<int> seven{0x1112, 0x1314, 0x1516, 0x1718, 0x191A, 0x1B1C, 0x1D1E};
    struct Case {
        const char* what;
        std::uint8_t bands;
        int start;
        Bytes reply;
        std::vector<int> words;
    } cases[] = {
        {"10 bands from 3: seven words", 10, 3, reply, seven},
        {"10 bands from 8: two words", 10, 8, reply, {0x1112, 0x1314}},
        {"255 bands from 0: a 16-byte reply holds seven", 255, 0, reply, seven},
        {"a 6-byte reply holds two",
         10,
         0,
         Bytes(reply.begin(), reply.begin() + 6),
         {0x1112, 0x1314}},
        {"a 3-byte reply holds one", 10, 0, {0x10, 0x11, 0x12}, {0x1112}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Equalizer> f(0x8310);
        f.device->script(FakeOutcome::payload(info_with_bands(c.bands)));
        f.device->script(exact_reply(c.reply));
        // The two -1 presets must vanish, which shows the list is replaced and not appended to.
        std::vector<int> words{-1, -1};
        ASSERT_TRUE(f.feature->getBandWords(c.start, words));
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(f.device->frames(),
                  (std::vector<Bytes>{request_frame(kIndex, 0),
                                      request_frame(kIndex, 1, {static_cast<Byte>(c.start)})}));
        for (const auto& r : f.device->requests()) {
            EXPECT_EQ(r.cache_mode, 1);
        }
    }
}

// The band count comes from the device: a start band it does not have sends
// nothing, also when it has no bands at all.
TEST(EqualizerFeature, BandWordsOutsideTheBandCountSendNothing) {
    struct Case {
        const char* what;
        std::uint8_t bands;
        int start;
    } cases[] = {
        {"10 bands from 10", 10, 10}, {"10 bands from -1", 10, -1}, {"no bands from 0", 0, 0},
        {"no bands from 5", 0, 5},    {"no bands from -1", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Equalizer> f(0x8310);
        f.device->script(FakeOutcome::payload(info_with_bands(c.bands)));
        f.device->script(FakeOutcome::payload(counting_reply()));
        std::vector<int> words{-1};
        EXPECT_FALSE(f.feature->getBandWords(c.start, words));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{request_frame(kIndex, 0)});
        EXPECT_EQ(words, std::vector<int>{-1});
    }
}

// Band bytes are read from reply offset 1 as signed values and appended to the list, up to the
// band count or the reply end. For example, 3 bands from FA 00 06 7F append -6, 0, 6, and 0x7F is
// not read. With no bands, the call still succeeds and still sends function 2, but appends
// nothing.
TEST(EqualizerFeature, BandBytesAreSignedAndAppended) {
    struct Case {
        const char* what;
        std::uint8_t bands;
        Bytes reply;
        std::vector<int> values;
    } cases[] = {
        {"3 bands", 3, padded({0xFA, 0x00, 0x06, 0x7F}), {7, -6, 0, 6}},
        {"more bands than the reply holds", 200, {0x80, 0x7F, 0x01}, {7, -128, 127, 1}},
        {"no bands", 0, padded({0x01}), {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Equalizer> f(0x8310);
        f.device->script(FakeOutcome::payload(info_with_bands(c.bands)));
        f.device->script(exact_reply(c.reply));
        std::vector<int> values{7};
        ASSERT_TRUE(f.feature->getBandBytes(values));
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(f.device->frames(),
                  (std::vector<Bytes>{request_frame(kIndex, 0), request_frame(kIndex, 2)}));
        EXPECT_EQ(f.device->requests().at(1).cache_mode, 0);
    }
}

TEST(EqualizerFeature, SettingsAndTheirRefusals) {
    Fixture<Equalizer> f(0x8310);
    // Replies in order: empty for setBandBytes, empty for setEqualizerFlag, and 01 for
    // getEqualizerFlag.
    f.device->script_payloads({{}, {}, {0x01}});
    EXPECT_TRUE(f.feature->setBandBytes(0x01, {-6, 0, 6}));
    EXPECT_TRUE(f.feature->setEqualizerFlag(1));
    unsigned flag = 0;
    ASSERT_TRUE(f.feature->getEqualizerFlag(flag));
    EXPECT_EQ(flag, 1u);
    // The selector leads and each value is sent as one byte, with -6 going out as 0xFA.
    EXPECT_EQ(f.device->frames(), (std::vector<Bytes>{
                                      request_frame(kIndex, 3, {0x01, 0xFA, 0x00, 0x06}),
                                      request_frame(kIndex, 5, {0x01}),
                                      request_frame(kIndex, 4),
                                  }));
    f.device->clear_requests();

    set_last_error_code(ErrorCode::Success);
    // A flag of 2 is refused with Vxp20InvalidArgument; the frame check below shows nothing was
    // sent.
    EXPECT_FALSE(f.feature->setEqualizerFlag(2));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20InvalidArgument);
    // Fifteen values fill the parameter block; a sixteenth has no room.
    f.device->script(FakeOutcome::payload({}));
    EXPECT_TRUE(f.feature->setBandBytes(0x02, std::vector<int>(15, -1)));
    set_last_error_code(ErrorCode::NoMoreItems);
    // The error code is preset to NoMoreItems; keeping it shows the 16-value refusal sends nothing
    // and sets no code of its own.
    EXPECT_FALSE(f.feature->setBandBytes(0x02, std::vector<int>(16, -1)));
    EXPECT_EQ(last_error_status().code, ErrorCode::NoMoreItems);
    // The one frame sent: the selector 02 then fifteen 0xFF bytes, which are -1 as bytes.
    Bytes fifteen{0x02};
    fifteen.resize(16, 0xFF);
    EXPECT_EQ(f.device->frames(), std::vector<Bytes>{request_frame(kIndex, 3, fifteen)});

    f.device->script(exact_reply({}));
    EXPECT_FALSE(f.feature->getEqualizerFlag(flag));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);

    EqInfo info;
    std::vector<int> values;
    // Both band reads fail at two points: at the info request itself, or after a ten-band info
    // reply at their own request.
    const Bytes ten = info_with_bands(10);
    expect_request_failures(
        f.device, kIndex,
        {
            {"getEqualizerInfo", 0, [&] { return f.feature->getEqualizerInfo(info); }},
            {"getBandWords: info", 0, [&] { return f.feature->getBandWords(0, values); }},
            {"getBandWords", 1, [&] { return f.feature->getBandWords(0, values); }, {ten}},
            {"getBandBytes: info", 0, [&] { return f.feature->getBandBytes(values); }},
            {"getBandBytes", 2, [&] { return f.feature->getBandBytes(values); }, {ten}},
            {"setBandBytes", 3, [&] { return f.feature->setBandBytes(1, {1}); }},
            {"getEqualizerFlag", 4, [&] { return f.feature->getEqualizerFlag(flag); }},
            {"setEqualizerFlag", 5, [&] { return f.feature->setEqualizerFlag(0); }},
        });
}

// version() asks the root feature (index 0) for feature 0x8310's version, sending the id as 83 10.
// Without a root it returns 255 and sends nothing. A device error also gives 255 and is not kept,
// so the next call asks again. Once a reply gives 3, that value is kept and no third request goes
// out.
TEST(EqualizerFeature, VersionIsAskedOfTheRootUntilItIsKnown) {
    Fixture<Equalizer> f(0x8310);
    const Bytes root_request = request_frame(0, 0, {0x83, 0x10});
    EXPECT_EQ(f.feature->version(), 255);
    EXPECT_TRUE(f.device->frames().empty());

    f.device->make<Feature0000Root>(0x0000, 0);
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_EQ(f.feature->version(), 255);
    // The version is read from the third reply byte here.
    f.device->script(FakeOutcome::payload({kIndex, 0x00, 0x03}));
    EXPECT_EQ(f.feature->version(), 3);
    EXPECT_EQ(f.feature->version(), 3) << "kept";
    EXPECT_EQ(f.device->frames(), (std::vector<Bytes>{root_request, root_request}));
}

// ---- 0x8320 ----

struct JackEvents : Recorder<IIFeature8320JackDetection::Report> {
    void onJackChange(short a, short b) override {
        add(std::to_string(a) + " " + std::to_string(b));
    }
};

TEST(JackDetectionFeature, StateAndEvents) {
    Fixture<Jacks> f(0x8320);
    short first = -1;
    short second = -1;
    f.device->script_payloads({{0x01, 0x00}, {0xFF, 0x80}});
    // Each of the two reply bytes is read as unsigned, so FF and 80 become 255 and 128 and not
    // negative shorts.
    ASSERT_TRUE(f.feature->getJackState(first, second));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    ASSERT_TRUE(f.feature->getJackState(first, second));
    EXPECT_EQ(first, 255);
    EXPECT_EQ(second, 128);
    EXPECT_EQ(f.device->frames(), std::vector<Bytes>(2, request_frame(kIndex, 0)));
    f.device->script(exact_reply({0x01}));
    // A one-byte reply fails, and `first` keeps 255 from the previous read.
    EXPECT_FALSE(f.feature->getJackState(first, second));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(first, 255);
    expect_request_failures(f.device, kIndex, {{"getJackState", 0, [&] {
                                                    return f.feature->getJackState(first, second);
                                                }}});

    // A one-byte event 0 is dropped with no error code set, like the short sidetone event.
    expect_events<Jacks, JackEvents>(0x8320, "Feature8320JackDetection::Report::onJackChange",
                                     {
                                         {"0: 01 02", 0, {0x01, 0x02}, {"1 2"}},
                                         {"0: FF 80", 0, padded({0xFF, 0x80}), {"255 128"}},
                                         {"0 with one byte", 0, {0x01}, {}},
                                         {"1", 1, {0x01, 0x02}, {}},
                                     });
}

// ---- 0x8330 ----

TEST(MicrophonePolarPatternFeature, PatternsAndNames) {
    Fixture<Polar> f(0x8330);
    std::vector<Pattern> patterns{Pattern::Omnidirectional};
    // getSupportedPolarPatterns appends a pattern for each set bit of the low nibble. Bit 0 gives
    // Cardioid_Stereo, bit 1 Cardioid_Mono, bit 2 Bidirectional and bit 3 Omnidirectional. 0x0B
    // appends Stereo, Mono and Omni; 0xF0 appends nothing; 0x0F appends all four.
    f.device->script_payloads({{0x0B}, {0xF0}, {0x0F}});
    ASSERT_TRUE(f.feature->getSupportedPolarPatterns(patterns));
    ASSERT_TRUE(f.feature->getSupportedPolarPatterns(patterns));
    ASSERT_TRUE(f.feature->getSupportedPolarPatterns(patterns));
    EXPECT_EQ(patterns, (std::vector<Pattern>{Pattern::Omnidirectional, Pattern::Cardioid_Stereo,
                                              Pattern::Cardioid_Mono, Pattern::Omnidirectional,
                                              Pattern::Cardioid_Stereo, Pattern::Cardioid_Mono,
                                              Pattern::Bidirectional, Pattern::Omnidirectional}));

    Pattern pattern = Pattern::Bidirectional;
    f.device->script_payloads({{0x05}, {0x03}});
    // 5 is outside the known bytes 1 to 4, so it decodes as Unknown.
    ASSERT_TRUE(f.feature->getPolarPattern(pattern));
    EXPECT_EQ(pattern, Pattern::Unknown);
    // Only the low byte 03 of 0x103 is sent, and the pattern ends as Bidirectional, the pattern of
    // byte 3.
    ASSERT_TRUE(f.feature->setPolarPattern(0x103, pattern));
    EXPECT_EQ(pattern, Pattern::Bidirectional);
    EXPECT_EQ(f.device->frames(), (std::vector<Bytes>{
                                      request_frame(kIndex, 0),
                                      request_frame(kIndex, 0),
                                      request_frame(kIndex, 0),
                                      request_frame(kIndex, 1),
                                      request_frame(kIndex, 2, {0x03}),
                                  }));

    struct Case {
        Byte device_byte;
        Pattern pattern;
        const char* name;
    } cases[] = {
        {0, Pattern::Unknown, "Unknown"},
        {1, Pattern::Cardioid_Stereo, "Cardioid_Stereo"},
        {2, Pattern::Cardioid_Mono, "Cardioid_Mono"},
        {3, Pattern::Bidirectional, "Bidirectional"},
        {4, Pattern::Omnidirectional, "Omnidirectional"},
        {5, Pattern::Unknown, "Unknown"},
        {255, Pattern::Unknown, "Unknown"},
    };
    // Bytes 1 to 4 map to the four patterns and every other byte maps to Unknown.
    // polarPatternValue returns the enum's own number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.feature->toPolarPattern(c.device_byte), c.pattern);
        EXPECT_EQ(f.feature->polarPatternName(c.pattern), c.name);
        EXPECT_EQ(f.feature->polarPatternValue(c.pattern), static_cast<unsigned>(c.pattern));
    }
    // A name lookup for a number with no pattern gives "Unknown", while polarPatternValue passes
    // even 0xFFFF through unchanged.
    EXPECT_EQ(f.feature->polarPatternName(static_cast<Pattern>(7)), "Unknown");
    EXPECT_EQ(f.feature->polarPatternValue(static_cast<Pattern>(0xFFFF)), 0xFFFFu);
}

TEST(MicrophonePolarPatternFeature, ShortRepliesAndFailures) {
    Fixture<Polar> f(0x8330);
    std::vector<Pattern> patterns{Pattern::Bidirectional};
    Pattern pattern = Pattern::Bidirectional;
    struct Case {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"getSupportedPolarPatterns",
         [&] { return f.feature->getSupportedPolarPatterns(patterns); }},
        {"getPolarPattern", [&] { return f.feature->getPolarPattern(pattern); }},
        {"setPolarPattern", [&] { return f.feature->setPolarPattern(1, pattern); }},
    };
    // Each call fails on an empty reply, and the outputs below keep their presets.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.device->script(exact_reply({}));
        EXPECT_FALSE(c.call());
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    }
    EXPECT_EQ(patterns, std::vector<Pattern>{Pattern::Bidirectional});
    EXPECT_EQ(pattern, Pattern::Bidirectional);
    // The same callables are reused, with the function numbers 0, 1 and 2 their requests carry.
    expect_request_failures(f.device, kIndex,
                            {{"getSupportedPolarPatterns", 0, cases[0].call},
                             {"getPolarPattern", 1, cases[1].call},
                             {"setPolarPattern", 2, cases[2].call}});
}

struct PolarEvents : Recorder<IIFeature8330MicrophonePolarPattern::Report> {
    void onMicPolarPatternChanged(Pattern p) override {
        add(std::to_string(static_cast<unsigned>(p)));
    }
};

TEST(MicrophonePolarPatternFeature, Events) {
    // Byte 09 decodes to Unknown, shown as 0. An empty payload sets CommandResponseTooShort even
    // for event 3, so the length is checked before the event index, unlike the sidetone and jack
    // events.
    expect_events<Polar, PolarEvents>(
        0x8330, "Feature8330MicrophonePolarPattern::Report::onMicPolarPatternChanged",
        {
            {"0: 02", 0, {0x02}, {"2"}},
            {"0: 09", 0, padded({0x09}), {"0"}},
            {"1: 02", 1, {0x02}, {}},
            {"0 empty", 0, {}, {}, ErrorCode::CommandResponseTooShort},
            {"3 empty", 3, {}, {}, ErrorCode::CommandResponseTooShort},
        });
}

} // namespace
} // namespace ffbtest::features
