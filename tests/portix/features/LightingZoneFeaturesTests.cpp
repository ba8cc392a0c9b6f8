// Brightness control (0x8040) and per-key RGB zones (0x8081): request frames,
// reply decoding and tests, events, and zone lists longer than one parameter
// block. Expected bytes are worked out by hand from the wire formats.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/power_lighting/Feature8040BrightnessControl.hpp"
#include "features/power_lighting/Feature8081PerKeyLighting.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Brightness = Feature8040BrightnessControl;
using BrightnessInfo = IIFeature8040BrightnessControl::BrightnessInfo;
using Zones = Feature8081PerKeyLighting;
using Zone = IFeature8081PerKeyLighting::RgbZone;
using Consecutive = IFeature8081PerKeyLighting::ConsecutiveRgbZones;
using Delta = IFeature8081PerKeyLighting::RgbZonesDeltaCompression;
using Range = IFeature8081PerKeyLighting::RgbZoneRange;
using SingleValue = IFeature8081PerKeyLighting::RgbZonesSingleValue;
using ZonesInfo = IFeature8081PerKeyLighting::RgbZonesInfo;

// Feature index under which every fixture registers its feature; each expected request_frame is
// built with it, so a frame carrying any other index fails the comparisons.
constexpr std::uint8_t kIndex = 9;

// Resizes to size bytes and zero-fills the tail, so padded({0x05}) is 0x05 followed by fifteen
// zeros; resize would cut a longer input down to size.
Bytes padded(Bytes bytes, std::size_t size = 16) {
    bytes.resize(size, 0);
    return bytes;
}

template <class F>
struct Fixture {
    // The feature is made from device in the initializer list. This works because device is
    // declared, and so initialized, before feature; swapping the two members would hand make a
    // null pointer.
    Fixture(int id) : feature(device->make<F>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<F> feature;
};

// ---- 0x8040 ----

TEST(BrightnessControlFeature, RequestFrames) {
    // Outputs of the getters, captured by reference in the lambdas below. Their contents are not
    // checked here, only the frames sent.
    BrightnessInfo info;
    std::uint16_t brightness = 0;
    bool on = false;
    // Each case holds the frame its call must send. SetBrightness(300) sends 300 = 0x012C high
    // byte first as 01 2C, and SetIllumination sends true or false as the single byte 01 or 00.
    struct Case {
        const char* operation;
        std::function<bool(Brightness&)> call;
        Bytes frame;
    } cases[] = {
        {"GetInfo", [&](Brightness& b) { return b.GetInfo(info); }, request_frame(kIndex, 0)},
        {"GetBrightness", [&](Brightness& b) { return b.GetBrightness(brightness); },
         request_frame(kIndex, 1)},
        {"SetBrightness(300)", [](Brightness& b) { return b.SetBrightness(300); },
         request_frame(kIndex, 2, {0x01, 0x2C})},
        {"GetIllumination", [&](Brightness& b) { return b.GetIllumination(on); },
         request_frame(kIndex, 3)},
        {"SetIllumination(true)", [](Brightness& b) { return b.SetIllumination(true); },
         request_frame(kIndex, 4, {0x01})},
        {"SetIllumination(false)", [](Brightness& b) { return b.SetIllumination(false); },
         request_frame(kIndex, 4, {0x00})},
    };
    // A new fixture per case, so frames() and requests() hold only that case's request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture<Brightness> f(0x8040);
        // This one-byte payload lets GetInfo succeed too, although GetInfo fails against a
        // seven-byte exact_reply in the next test. This test checks frames, not reply lengths.
        f.device->script(FakeOutcome::payload({0x01}));
        EXPECT_TRUE(c.call(*f.feature));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        // Every request of this feature is expected to go out with cache_mode 0.
        EXPECT_EQ(f.device->requests().at(0).cache_mode, 0);
    }
}

TEST(BrightnessControlFeature, DecodesReplies) {
    Fixture<Brightness> f(0x8040);
    // Replies are consumed in call order: eight bytes for GetInfo, two for GetBrightness, then one
    // for each of the two GetIllumination calls.
    f.device->script_payloads(
        {{0x01, 0x2C, 0x05, 0x10, 0x00, 0x64, 0x02, 0xEE}, {0xFF, 0xFE}, {0xFE}, {0x03}});
    BrightnessInfo info;
    // Byte map of the first reply: 01 2C gives 0x012C. Byte 2 (05) is the low half and byte 6 (02)
    // the high half of 0x0205. Byte 3 gives 0x10, bytes 4 and 5 give 0x0064, and byte 7 (EE) lands
    // in no field.
    ASSERT_TRUE(f.feature->GetInfo(info));
    // The second word's high byte trails the record.
    EXPECT_EQ(info, (BrightnessInfo{0x012C, 0x0205, 0x10, 0x0064}));
    std::uint16_t brightness = 0;
    ASSERT_TRUE(f.feature->GetBrightness(brightness));
    // FF FE read high byte first gives 0xFFFE, held unsigned.
    EXPECT_EQ(brightness, 0xFFFE);
    // Starts true, so a false result shows the reply 0xFE was written into it.
    bool on = true;
    ASSERT_TRUE(f.feature->GetIllumination(on));
    EXPECT_FALSE(on) << "only bit 0 counts";
    ASSERT_TRUE(f.feature->GetIllumination(on));
    // 0x03 has bit 0 set.
    EXPECT_TRUE(on);
}

// Short replies must make each getter fail with CommandResponseTooShort and leave its output
// alone; failed requests are then checked through expect_request_failures.
TEST(BrightnessControlFeature, ShortRepliesAndFailedRequests) {
    Fixture<Brightness> f(0x8040);
    // Sentinel outputs, checked after the loop to show that no short reply wrote into them.
    BrightnessInfo info{1, 2, 3, 4};
    std::uint16_t brightness = 7;
    bool on = true;
    struct Case {
        const char* what;
        Bytes reply;
        std::function<bool()> call;
    } cases[] = {
        {"GetInfo of 7 bytes", Bytes(7, 0x11), [&] { return f.feature->GetInfo(info); }},
        {"GetBrightness of 1 byte", {0x11}, [&] { return f.feature->GetBrightness(brightness); }},
        {"GetIllumination of none", {}, [&] { return f.feature->GetIllumination(on); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // exact_reply delivers just these bytes: seven for GetInfo's eight-byte record, one for
        // GetBrightness's two-byte word, and none for GetIllumination's flag byte.
        f.device->script(exact_reply(c.reply));
        // Cleared first, so the code seen afterwards must come from this call.
        set_last_error_code(ErrorCode::Success);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    }
    EXPECT_EQ(info, (BrightnessInfo{1, 2, 3, 4}));
    EXPECT_EQ(brightness, 7);
    EXPECT_TRUE(on);

    // Each entry pairs an operation with the function number its frame carries, the same numbers
    // as in RequestFrames.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetInfo", 0, [&] { return f.feature->GetInfo(info); }},
            {"GetBrightness", 1, [&] { return f.feature->GetBrightness(brightness); }},
            {"SetBrightness", 2, [&] { return f.feature->SetBrightness(1); }},
            {"GetIllumination", 3, [&] { return f.feature->GetIllumination(on); }},
            {"SetIllumination", 4, [&] { return f.feature->SetIllumination(true); }},
        });
}

// Records each event as text, so one vector comparison checks both which handler ran and its
// argument.
class BrightnessEvents : public Subscriber<IIFeature8040BrightnessControl::Report> {
public:
    void onBrightnessChanged(std::uint16_t v) override {
        calls.push_back("brightness " + std::to_string(v));
    }
    void onIlluminationChanged(bool on) override {
        // std::to_string of a bool gives "1" or "0".
        calls.push_back("illumination " + std::to_string(on));
    }
    std::vector<std::string> calls;
};

TEST(BrightnessControlFeature, Events) {
    // The executor records prefix plus handler name as the label of each call it runs.
    const std::string prefix = "Feature8040BrightnessControl::Report::";
    // The cases pin these payload rules. Event 0 reads a two-byte word high byte first, so 00 80
    // is 128. Event 1 reads bit 0 of byte 0, so 03 is on and 02 off. Event 2 calls nothing. A
    // one-byte payload calls nothing for either event, even event 1.
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::string> calls;
        std::string label;
    } cases[] = {
        {"0: 00 80", 0, padded({0x00, 0x80}), {"brightness 128"}, "onBrightnessChanged"},
        {"1: 03", 1, padded({0x03}), {"illumination 1"}, "onIlluminationChanged"},
        {"1: 02", 1, padded({0x02}), {"illumination 0"}, "onIlluminationChanged"},
        {"2", 2, padded({0x01, 0x01}), {}, ""},
        {"0 with one byte", 0, {0x01}, {}, ""},
        {"1 with one byte", 1, {0x01}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Brightness> f(0x8040);
        // Handlers run through this executor, which records the label of each call.
        auto labels = std::make_shared<LabelExecutor>();
        BrightnessEvents seen;
        seen.subscribe(f.feature, executor(labels));
        f.feature->onFeatureReport(c.event, c.payload);
        EXPECT_EQ(seen.calls, c.calls);
        // One label per expected call. Cases with no call expect no labels, so their empty handler
        // name is never used.
        EXPECT_EQ(labels->labels(), std::vector<std::string>(c.calls.size(), prefix + c.label));
    }
}

// ---- 0x8081 ----

Delta delta(Byte first_zone) {
    // Builds a delta block with known bytes, so frames can be checked byte for byte.
    Delta d;
    // Reserved bytes are set to 0xEE, a value no expected frame contains, so any reserved byte
    // copied into a request fails the match.
    d.reserved.fill(0xEE);
    d.first_zone = first_zone;
    // Fills packed with 1, 2, 3 and so on, the run kPacked holds. The frame therefore matches only
    // if packed follows first_zone in order.
    for (std::size_t i = 0; i < d.packed.size(); ++i) {
        d.packed[i] = static_cast<Byte>(i + 1);
    }
    return d;
}

// Fifteen bytes, which together with the first-zone byte make a 16-byte parameter block.
const Bytes kPacked{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

// Prepends one byte: after(0x09, kPacked) is 09 01 02 … 0F, sixteen bytes in all.
Bytes after(Byte first, const Bytes& rest) {
    Bytes out{first};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// One setting operation in its three forms, the parameter block they share
// and a reply the synchronous form accepts.
struct ZoneOperation {
    const char* operation;
    // Function number placed in the request frame.
    std::uint8_t function;
    // Sends the request and reports whether the reply passed the synchronous form's test.
    std::function<bool(Zones&)> sync;
    // Sends the request and returns a future that completes on the reply.
    std::function<future<void>(Zones&)> async;
    // Builds the frame without sending it.
    std::function<Bytes(Zones&)> build;
    // Parameter block handed to request_frame to build the expected frame.
    Bytes params;
    // Reply that makes the synchronous form return true.
    Bytes accepted;
};

// The lambdas capture the local arguments by value with [=], so the returned operations keep their
// own copies after these locals are destroyed.
std::vector<ZoneOperation> zone_operations() {
    // Zone 5 with colour 10 20 30 goes out as 05 10 20 30, and the accepted reply echoes the zone
    // 05 in byte 0.
    const std::vector<Zone> one{{5, 0x10, 0x20, 0x30}};
    // Start zone 7 followed by two colours goes out as 07 01 02 03 04 05 06; the echo is 07.
    const Consecutive two{7, {{1, 2, 3}, {4, 5, 6}}};
    // Each range takes five bytes, so three fill fifteen and a zero ends the block. The reply 01
    // 77 passes because byte 0 matches the first range and the 0xFF second range ends the
    // comparison before byte 1.
    const std::vector<Range> ranges{
        {1, 0xA1, 0xA2, 0xA3, 0xA4}, {0xFF, 0xB1, 0xB2, 0xB3, 0xB4}, {3, 0xC1, 0xC2, 0xC3, 0xC4}};
    // Colour 01 02 03 is followed by ids 09 0A. The accepted reply is compared only at byte 3,
    // against the first id, so its zero byte 4 does not matter.
    const SingleValue single{{1, 2, 3}, {9, 10}};
    return {
        {"SetIndividualRgbZones", 1, [=](Zones& z) { return z.SetIndividualRgbZones(one); },
         [=](Zones& z) { return z.SetIndividualRgbZones_Async(one); },
         [=](Zones& z) { return z.SetIndividualRgbZones_Request(one); },
         padded({0x05, 0x10, 0x20, 0x30}), padded({0x05})},
        {"SetConsecutiveRgbZones", 2, [=](Zones& z) { return z.SetConsecutiveRgbZones(two); },
         [=](Zones& z) { return z.SetConsecutiveRgbZones_Async(two); },
         [=](Zones& z) { return z.SetConsecutiveRgbZones_Request(two); },
         padded({0x07, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}), padded({0x07})},
        {"SetConsecutiveRgbZonesDeltaCompression_5bit", 3,
         [](Zones& z) { return z.SetConsecutiveRgbZonesDeltaCompression_5bit(delta(9)); },
         [](Zones& z) { return z.SetConsecutiveRgbZonesDeltaCompression_5bit_Async(delta(9)); },
         [](Zones& z) { return z.SetConsecutiveRgbZonesDeltaCompression_5bit_Request(delta(9)); },
         after(0x09, kPacked), padded({0x09})},
        {"SetConsecutiveRgbZonesDeltaCompression_4bit", 4,
         [](Zones& z) { return z.SetConsecutiveRgbZonesDeltaCompression_4bit(delta(8)); },
         [](Zones& z) { return z.SetConsecutiveRgbZonesDeltaCompression_4bit_Async(delta(8)); },
         [](Zones& z) { return z.SetConsecutiveRgbZonesDeltaCompression_4bit_Request(delta(8)); },
         after(0x08, kPacked), padded({0x08})},
        {"SetRangeRgbZones",
         5,
         [=](Zones& z) { return z.SetRangeRgbZones(ranges); },
         [=](Zones& z) { return z.SetRangeRgbZones_Async(ranges); },
         [=](Zones& z) { return z.SetRangeRgbZones_Request(ranges); },
         {0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0xFF, 0xB1, 0xB2, 0xB3, 0xB4, 0x03, 0xC1, 0xC2, 0xC3, 0xC4,
          0x00},
         padded({0x01, 0x77})},
        {"SetRgbZonesSingleValue", 6, [=](Zones& z) { return z.SetRgbZonesSingleValue(single); },
         [=](Zones& z) { return z.SetRgbZonesSingleValue_Async(single); },
         [=](Zones& z) { return z.SetRgbZonesSingleValue_Request(single); },
         padded({0x01, 0x02, 0x03, 0x09, 0x0A}), padded({0x00, 0x00, 0x00, 0x09})},
        {"FrameEnd(1, 0x1234, 0x00FF)",
         7,
         [](Zones& z) { return z.FrameEnd(1, 0x1234, 0x00FF); },
         [](Zones& z) { return z.FrameEnd_Async(1, 0x1234, 0x00FF); },
         [](Zones& z) { return z.FrameEnd_Request(1, 0x1234, 0x00FF); },
         {0x01, 0x12, 0x34, 0x00, 0xFF},
         Bytes(3, 0)},
    };
}

// For each setting, the synchronous and asynchronous forms must send the same frame, and the
// builder must return that frame without sending it.
TEST(PerKeyRgbZonesFeature, ThreeFormsOfEachFunctionShareTheirFrame) {
    for (const auto& op : zone_operations()) {
        SCOPED_TRACE(op.operation);
        // The expected frame is built once and compared with all three forms.
        const auto frame = request_frame(kIndex, op.function, op.params);
        ASSERT_EQ(frame[0], 0x11) << "every frame of this feature is a long one";
        Fixture<Zones> f(0x8081);
        // The accepted reply is needed so the synchronous form returns true.
        f.device->script(exact_reply(op.accepted));
        EXPECT_TRUE(op.sync(*f.feature));
        // The asynchronous form completes on any reply, even one that fails
        // the synchronous test.
        f.device->script(exact_reply({0xEE, 0xEE, 0xEE}));
        EXPECT_NO_THROW(get_in_time(op.async(*f.feature)));
        // Exactly one frame from each sending form, and both identical.
        EXPECT_EQ(f.device->frames(), (std::vector<Bytes>{frame, frame}));
        for (const auto& r : f.device->requests()) {
            EXPECT_EQ(r.cache_mode, 0);
        }
        // Cleared so the next check sees only what the builder sends.
        f.device->clear_requests();
        EXPECT_EQ(op.build(*f.feature), frame);
        EXPECT_TRUE(f.device->frames().empty()) << "a builder sends nothing";
    }
}

// A device error on the request must reach the caller as a PortixException through the future.
TEST(PerKeyRgbZonesFeature, AsynchronousFormsCarryTheRequestsFailure) {
    for (const auto& op : zone_operations()) {
        SCOPED_TRACE(op.operation);
        Fixture<Zones> f(0x8081);
        f.device->script(FakeOutcome::device_error(5));
        EXPECT_THROW(get_in_time(op.async(*f.feature)), PortixException);
    }
}

// The device is released before building, so every builder must return an empty frame and set
// DeviceRemoved.
TEST(PerKeyRgbZonesFeature, BuildersOfAGoneDevice) {
    auto device = ffbtest::features::make_device();
    // zones keeps its own pointer to the feature after the test drops device.
    auto zones = device->make<Zones>(0x8081, kIndex);
    device.reset();
    for (const auto& op : zone_operations()) {
        SCOPED_TRACE(op.operation);
        // Cleared per operation, so each builder must set DeviceRemoved itself.
        set_last_error_code(ErrorCode::Success);
        EXPECT_TRUE(op.build(*zones).empty());
        EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);
    }
}

// GetInfo sends the first two bytes of the info buffer as parameters. On success it copies a
// sixteen-byte reply into the buffer whole.
TEST(PerKeyRgbZonesFeature, GetInfo) {
    Fixture<Zones> f(0x8081);
    ZonesInfo info{};
    // Bytes 0 and 1 go into the request; byte 15 is a marker for the failed read.
    info[0] = 0xAB;
    info[1] = 0xCD;
    info[15] = 0x77;
    Bytes reply;
    // Reply bytes 80 to 8F are all distinct, so a shifted or partial copy would show.
    for (int i = 0; i < 16; ++i) {
        reply.push_back(static_cast<Byte>(0x80 + i));
    }
    // Fifteen bytes is one short of the sixteen GetInfo reads.
    f.device->script(exact_reply(Bytes(15, 0x55)));
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(f.feature->GetInfo(info));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(info[15], 0x77) << "left as it was";

    f.device->script(exact_reply(reply));
    ASSERT_TRUE(f.feature->GetInfo(info));
    // All sixteen reply bytes are copied in order.
    EXPECT_EQ(Bytes(info.begin(), info.end()), reply);
    // Both requests carry AB CD, the second because the failed read left info[0] and info[1] as
    // they were.
    EXPECT_EQ(f.device->frames(), (std::vector<Bytes>{request_frame(kIndex, 0, {0xAB, 0xCD}),
                                                      request_frame(kIndex, 0, {0xAB, 0xCD})}));
}

TEST(PerKeyRgbZonesFeature, ReplyTestsOfTheSynchronousForms) {
    // The second range starts with 0xFF, which ends the comparison of reply bytes against range
    // starts.
    const std::vector<Range> second_ends{{1, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0}, {3, 0, 0, 0, 0}};
    // Reply byte i is compared with the first byte of range i, so 01 02 03 passes and 01 02 04
    // fails on byte 2. Fourteen bytes is one short of the fifteen that three ranges need.
    const std::vector<Range> three{{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}};
    // ok is the expected return value, and code is the last error the call must leave.
    struct Case {
        const char* what;
        std::function<bool(Zones&)> call;
        Bytes reply;
        bool ok;
        ErrorCode code;
    } cases[] = {
        {"individual: 3-byte reply",
         [](Zones& z) {
             // A single entry needs four reply bytes, so three is too short.
             return z.SetIndividualRgbZones({{5, 1, 2, 3}});
         },
         {0x05, 0, 0},
         false,
         ErrorCode::CommandResponseTooShort},
        {"individual: byte 0 is 6",
         [](Zones& z) {
             return z.SetIndividualRgbZones({{5, 1, 2, 3}});
         },
         padded({0x06}), false, ErrorCode::UnexpectedResponse},
        {"individual: two entries need 8 bytes",
         [](Zones& z) {
             // Each entry needs four bytes, so two entries need eight and seven is one short.
             return z.SetIndividualRgbZones({{5, 1, 2, 3}, {6, 1, 2, 3}});
         },
         {0x05, 0, 0, 0, 0, 0, 0},
         false,
         ErrorCode::CommandResponseTooShort},
        {"individual: zone 0xFF first takes any echo",
         [](Zones& z) {
             // With 0xFF as the first zone, reply byte 0 (0x42) is not compared.
             return z.SetIndividualRgbZones({{0xFF, 1, 2, 3}});
         },
         padded({0x42}), true, ErrorCode::Success},
        {"individual: an empty list takes any reply",
         [](Zones& z) { return z.SetIndividualRgbZones({}); },
         {0x42, 0x00, 0x00},
         true,
         ErrorCode::Success},
        {"consecutive: 15-byte reply is 88, not 2",
         [](Zones& z) {
             // The colour count is one and byte 0 matches 7, yet a 15-byte reply fails with
             // UnexpectedResponse rather than CommandResponseTooShort. The 4-bit delta form
             // behaves the same way.
             return z.SetConsecutiveRgbZones({7, {{1, 2, 3}}});
         },
         padded({0x07}, 15), false, ErrorCode::UnexpectedResponse},
        {"consecutive: byte 0 is 8",
         [](Zones& z) {
             // Byte 0 must echo the start zone 7.
             return z.SetConsecutiveRgbZones({7, {{1, 2, 3}}});
         },
         padded({0x08}), false, ErrorCode::UnexpectedResponse},
        {"delta 5: byte 0 is 8",
         [](Zones& z) { return z.SetConsecutiveRgbZonesDeltaCompression_5bit(delta(9)); },
         padded({0x08}), false, ErrorCode::UnexpectedResponse},
        {"delta 4: 15-byte reply",
         [](Zones& z) { return z.SetConsecutiveRgbZonesDeltaCompression_4bit(delta(9)); },
         padded({0x09}, 15), false, ErrorCode::UnexpectedResponse},
        {"range: 14-byte reply for three", [=](Zones& z) { return z.SetRangeRgbZones(three); },
         padded({0x01, 0x02, 0x03}, 14), false, ErrorCode::CommandResponseTooShort},
        {"range: the second entry ends the walk",
         [=](Zones& z) { return z.SetRangeRgbZones(second_ends); }, padded({0x01, 0x99, 0x99}),
         true, ErrorCode::Success},
        {"range: the walk compares byte 0 first",
         [=](Zones& z) { return z.SetRangeRgbZones(second_ends); }, padded({0x02}), false,
         ErrorCode::UnexpectedResponse},
        {"range: the third entry at reply byte 2",
         [=](Zones& z) { return z.SetRangeRgbZones(three); }, padded({0x01, 0x02, 0x04}), false,
         ErrorCode::UnexpectedResponse},
        {"range: all three echoed", [=](Zones& z) { return z.SetRangeRgbZones(three); },
         padded({0x01, 0x02, 0x03}), true, ErrorCode::Success},
        {"single value: two zones need 5 bytes",
         [](Zones& z) {
             // Three colour bytes plus one byte per zone id make five, so four is too short.
             return z.SetRgbZonesSingleValue({{1, 2, 3}, {9, 10}});
         },
         {0, 0, 0, 0x09},
         false,
         ErrorCode::CommandResponseTooShort},
        {"single value: byte 3 is 10",
         [](Zones& z) {
             // Byte 3 is compared with the first id, 9.
             return z.SetRgbZonesSingleValue({{1, 2, 3}, {9, 10}});
         },
         padded({0, 0, 0, 0x0A}), false, ErrorCode::UnexpectedResponse},
        {"frame end: the reply is not read", [](Zones& z) { return z.FrameEnd(1, 2, 3); },
         Bytes(3, 0), true, ErrorCode::Success},
    };
    // A new fixture and a cleared last error per case, so the code checked comes from this call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Zones> f(0x8081);
        f.device->script(exact_reply(c.reply));
        set_last_error_code(ErrorCode::Success);
        EXPECT_EQ(c.call(*f.feature), c.ok);
        EXPECT_EQ(last_error_status().code, c.code);
    }
}

// With no zone ids, a two-byte reply is still too short.
TEST(PerKeyRgbZonesFeature, SingleValueWithoutZonesHasNothingToCompare) {
    Fixture<Zones> f(0x8081);
    f.device->script(exact_reply(Bytes(2, 0)));
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(f.feature->SetRgbZonesSingleValue({{1, 2, 3}, {}}));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);

    // A reply that passes the length test sends the comparison to the first zone id. The empty
    // list has none, and the call throws std::out_of_range.
    f.device->script(FakeOutcome::payload({}));
    EXPECT_THROW(f.feature->SetRgbZonesSingleValue({{1, 2, 3}, {}}), std::out_of_range);
    // The frame was already sent before the throw, and it carries only the colour bytes.
    ASSERT_FALSE(f.device->frames().empty());
    EXPECT_EQ(f.device->frames().back(), request_frame(kIndex, 6, padded({0x01, 0x02, 0x03})));
}

// Request failures of GetInfo and of the synchronous form of every setting.
TEST(PerKeyRgbZonesFeature, FailedRequestsOfTheSynchronousForms) {
    Fixture<Zones> f(0x8081);
    ZonesInfo info{};
    // GetInfo is added by hand because it is not one of the setting operations.
    std::vector<Operation> operations{{"GetInfo", 0, [&] { return f.feature->GetInfo(info); }}};
    for (const auto& op : zone_operations()) {
        // op is copied into the lambda because expect_request_failures runs the lambdas after this
        // loop ends, when the vector returned by zone_operations() no longer exists.
        operations.push_back({op.operation, op.function, [&f, op] { return op.sync(*f.feature); }});
    }
    expect_request_failures(f.device, kIndex, operations);
}

// Arguments that one 16-byte block cannot hold are refused before anything
// is sent, in all three forms.
TEST(PerKeyRgbZonesFeature, RefusesMoreZonesThanABlockHolds) {
    // Each argument is one past what fits in sixteen bytes. Five zones take 20 bytes at four each,
    // six colours take 1 + 18 = 19, four ranges take 20 at five each, and fourteen ids take 3 + 14
    // = 17.
    const std::vector<Zone> five(5, Zone{1, 2, 3, 4});
    const Consecutive six{1, std::vector<IFeature8081PerKeyLighting::RgbColor>(6, {1, 2, 3})};
    const std::vector<Range> four(4, Range{1, 2, 3, 4, 5});
    const SingleValue fourteen{{1, 2, 3}, Bytes(14, 0x09)};
    struct Case {
        const char* what;
        std::function<bool(Zones&)> sync;
        std::function<future<void>(Zones&)> async;
        std::function<Bytes(Zones&)> build;
    } cases[] = {
        {"5 zones", [=](Zones& z) { return z.SetIndividualRgbZones(five); },
         [=](Zones& z) { return z.SetIndividualRgbZones_Async(five); },
         [=](Zones& z) { return z.SetIndividualRgbZones_Request(five); }},
        {"6 colours", [=](Zones& z) { return z.SetConsecutiveRgbZones(six); },
         [=](Zones& z) { return z.SetConsecutiveRgbZones_Async(six); },
         [=](Zones& z) { return z.SetConsecutiveRgbZones_Request(six); }},
        {"4 ranges", [=](Zones& z) { return z.SetRangeRgbZones(four); },
         [=](Zones& z) { return z.SetRangeRgbZones_Async(four); },
         [=](Zones& z) { return z.SetRangeRgbZones_Request(four); }},
        {"14 zone ids", [=](Zones& z) { return z.SetRgbZonesSingleValue(fourteen); },
         [=](Zones& z) { return z.SetRgbZonesSingleValue_Async(fourteen); },
         [=](Zones& z) { return z.SetRgbZonesSingleValue_Request(fourteen); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Zones> f(0x8081);
        for (int i = 0; i < 3; ++i) {
            // Replies are scripted so that a form which did send would be answered; the frames
            // check below shows nothing was sent.
            f.device->script(FakeOutcome::payload(Bytes(16, 0x01)));
        }
        // NoMoreItems is preset and must survive, so the refusal must not set the last error.
        set_last_error_code(ErrorCode::NoMoreItems);
        EXPECT_FALSE(c.sync(*f.feature));
        EXPECT_EQ(last_error_status().code, ErrorCode::NoMoreItems) << "left as it was";
        // The asynchronous form's future fails with PortixExceptionVxp20InvalidArgument.
        EXPECT_THROW(get_in_time(c.async(*f.feature)), PortixExceptionVxp20InvalidArgument);
        // The builder returns an empty frame.
        EXPECT_TRUE(c.build(*f.feature).empty());
        EXPECT_TRUE(f.device->frames().empty());
    }
    // The largest lists that fit are sent whole.
    Fixture<Zones> f(0x8081);
    // Thirteen ids take 3 + 13 = 16 bytes, exactly one block.
    EXPECT_EQ(f.feature->SetRgbZonesSingleValue_Request({{1, 2, 3}, Bytes(13, 0x09)}),
              request_frame(kIndex, 6,
                            {0x01, 0x02, 0x03, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09,
                             0x09, 0x09, 0x09, 0x09}));
    // Four zones at four bytes each fill all sixteen.
    EXPECT_EQ(f.feature->SetIndividualRgbZones_Request(std::vector<Zone>(4, Zone{1, 2, 3, 4})),
              request_frame(kIndex, 1, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
}

} // namespace
} // namespace ffbtest::features
