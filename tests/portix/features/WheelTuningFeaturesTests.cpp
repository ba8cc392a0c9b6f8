// The wheel's tuning values: centre spring 0x8131, global damping 0x8133,
// brake force 0x8134, torque limit 0x8136, operating range 0x8138 and the
// Fluxforce gains 0x8139.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/wheel/Feature8131CenterSpring.hpp"
#include "features/wheel/Feature8133GlobalDamping.hpp"
#include "features/wheel/Feature8134BrakeForce.hpp"
#include "features/wheel/Feature8136TorqueLimit.hpp"
#include "features/wheel/Feature8138OperatingRange.hpp"
#include "features/wheel/Feature8139Fluxforce.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Tests six wheel tuning features, each made at its own feature index 10 to 15 on one fake device:
// their request frames, how they decode replies and events, and how request failures surface.
// Getters read big-endian 16-bit values (0x03,0x84 is 900), and setters send values the same way.
// setOperatingRange is the one operation with two requests: it first fetches the wheel's bounds
// with getInfo and only sends the new range when it lies inside them. Most tests build a fresh
// Fixture per case, so scripted replies and recorded frames never carry over between cases.
constexpr std::uint8_t kSpring = 10;
constexpr std::uint8_t kDamping = 11;
constexpr std::uint8_t kBrake = 12;
constexpr std::uint8_t kTorque = 13;
constexpr std::uint8_t kRange = 14;
constexpr std::uint8_t kFlux = 15;

// Every feature member is built from device, so device must stay declared first, because members
// are initialised in declaration order.
struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Feature8131CenterSpring> spring =
        device->make<Feature8131CenterSpring>(0x8131, kSpring);
    std::shared_ptr<Feature8133GlobalDamping> damping =
        device->make<Feature8133GlobalDamping>(0x8133, kDamping);
    std::shared_ptr<Feature8134BrakeForce> brake =
        device->make<Feature8134BrakeForce>(0x8134, kBrake);
    std::shared_ptr<Feature8136TorqueLimit> torque =
        device->make<Feature8136TorqueLimit>(0x8136, kTorque);
    std::shared_ptr<Feature8138OperatingRange> range =
        device->make<Feature8138OperatingRange>(0x8138, kRange);
    std::shared_ptr<Feature8139Fluxforce> flux = device->make<Feature8139Fluxforce>(0x8139, kFlux);
};

// Every call gets an empty scripted reply and must send exactly one frame. Setter values go out
// high byte first, so 0x0102 becomes 0x01,0x02.
TEST(WheelTuningFeatures, RequestFrames) {
    std::uint16_t v = 0;
    std::uint8_t b = 0;
    struct Case {
        const char* operation;
        std::function<bool(Fixture&)> call;
        Bytes frame;
        // The expected cache_mode of the first recorded request. It defaults to 0, so only the
        // range getInfo case spells out 1.
        int cache_mode = 0;
    } cases[] = {
        {"getCenterSpring", [&](Fixture& f) { return f.spring->getCenterSpring(&v); },
         request_frame(kSpring, 0)},
        {"setCenterSpring(0x0102)", [](Fixture& f) { return f.spring->setCenterSpring(0x0102); },
         request_frame(kSpring, 1, {0x01, 0x02})},
        {"getGlobalDamping", [&](Fixture& f) { return f.damping->getGlobalDamping(&v); },
         request_frame(kDamping, 0)},
        {"setGlobalDamping(0xABCD)", [](Fixture& f) { return f.damping->setGlobalDamping(0xABCD); },
         request_frame(kDamping, 1, {0xAB, 0xCD})},
        {"brake getInfo", [&](Fixture& f) { return f.brake->getInfo(&b); },
         request_frame(kBrake, 0)},
        {"getMaxLoadPoint", [&](Fixture& f) { return f.brake->getMaxLoadPoint(&v); },
         request_frame(kBrake, 1)},
        {"setMaxLoadPoint(0x1234)", [](Fixture& f) { return f.brake->setMaxLoadPoint(0x1234); },
         request_frame(kBrake, 2, {0x12, 0x34})},
        {"torque getInfo", [&](Fixture& f) { return f.torque->getInfo(&b); },
         request_frame(kTorque, 0)},
        {"getTorqueLimit", [&](Fixture& f) { return f.torque->getTorqueLimit(&v); },
         request_frame(kTorque, 1)},
        {"setTorqueLimit(0x0064)", [](Fixture& f) { return f.torque->setTorqueLimit(0x0064); },
         request_frame(kTorque, 2, {0x00, 0x64})},
        {"range getInfo", [&](Fixture& f) { return f.range->getInfo(&v, &v, &v); },
         request_frame(kRange, 0), 1},
        {"getOperatingRange", [&](Fixture& f) { return f.range->getOperatingRange(&v); },
         request_frame(kRange, 1)},
        {"getGainKF", [&](Fixture& f) { return f.flux->getGainKF(&v); }, request_frame(kFlux, 0)},
        {"setGainKF(0x0201)", [](Fixture& f) { return f.flux->setGainKF(0x0201); },
         request_frame(kFlux, 1, {0x02, 0x01})},
        {"getGainFX", [&](Fixture& f) { return f.flux->getGainFX(&v); }, request_frame(kFlux, 2)},
        {"setGainFX(0xFF00)", [](Fixture& f) { return f.flux->setGainFX(0xFF00); },
         request_frame(kFlux, 3, {0xFF, 0x00})},
    };
    // A fresh Fixture per case keeps frames() down to the one request under test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture f;
        f.device->script(FakeOutcome::payload({}));
        // Getters succeed on an empty scripted payload here, unlike the exact_reply short replies
        // later in the file.
        EXPECT_TRUE(c.call(f));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        EXPECT_EQ(f.device->requests().at(0).cache_mode, c.cache_mode);
    }
}

// Payloads are used in script order, so the calls below must keep that order: the first payload
// goes to getTorqueLimit, the second to brake getInfo, and so on.
TEST(WheelTuningFeatures, DecodesItsAnswers) {
    Fixture f;
    f.device->script_payloads({{0x00, 0x64, 0x00},
                               {0x07, 0x08, 0x09},
                               {0x12, 0x34, 0x00},
                               {0xFE, 0xDC},
                               {0x00, 0x10, 0x04, 0x00, 0x00, 0x0A},
                               {0x03, 0x84},
                               {0x01, 0x02},
                               {0x03, 0x04}});
    std::uint16_t value = 0;
    ASSERT_TRUE(f.torque->getTorqueLimit(&value));
    // Only the first two bytes form the value: 0x00,0x64 is 100, and the trailing 0x00 is ignored.
    EXPECT_EQ(value, 100);
    std::uint8_t info = 0;
    ASSERT_TRUE(f.brake->getInfo(&info));
    // brake getInfo keeps just the first byte, 0x07.
    EXPECT_EQ(info, 0x07);
    ASSERT_TRUE(f.brake->getMaxLoadPoint(&value));
    EXPECT_EQ(value, 0x1234);
    ASSERT_TRUE(f.spring->getCenterSpring(&value));
    EXPECT_EQ(value, 0xFEDC);
    std::uint16_t minimum = 0, maximum = 0, third = 0;
    // The six bytes are three big-endian words: 0x0010 = 16, 0x0400 = 1024 and 0x000A = 10.
    ASSERT_TRUE(f.range->getInfo(&minimum, &maximum, &third));
    EXPECT_EQ(minimum, 16);
    EXPECT_EQ(maximum, 1024);
    EXPECT_EQ(third, 10);
    ASSERT_TRUE(f.range->getOperatingRange(&value));
    EXPECT_EQ(value, 900);
    ASSERT_TRUE(f.flux->getGainKF(&value));
    EXPECT_EQ(value, 0x0102);
    ASSERT_TRUE(f.flux->getGainFX(&value));
    EXPECT_EQ(value, 0x0304);
}

// One responder answers every request with six bytes, which is enough for every getter, range
// getInfo included. Each call with null outputs still sends its request, six in all.
TEST(WheelTuningFeatures, OptionalOutputsMayBeNull) {
    Fixture f;
    f.device->set_responder([](const RecordedRequest&) {
        return FakeOutcome::payload({1, 2, 3, 4, 5, 6});
    });
    EXPECT_TRUE(f.spring->getCenterSpring(nullptr));
    EXPECT_TRUE(f.brake->getInfo(nullptr));
    EXPECT_TRUE(f.brake->getMaxLoadPoint(nullptr));
    EXPECT_TRUE(f.torque->getInfo(nullptr));
    EXPECT_TRUE(f.torque->getTorqueLimit(nullptr));
    EXPECT_TRUE(f.range->getInfo(nullptr, nullptr, nullptr));
    EXPECT_EQ(f.device->frames().size(), 6u);
}

// Each operation is run against the three failures from request_failures. The error code must
// match each time, and every scripted reply must be used up.
TEST(WheelTuningFeatures, RequestFailuresPassThrough) {
    Fixture f;
    std::uint16_t v = 0;
    std::uint8_t b = 0;
    const Bytes bounds{0x00, 0x10, 0x04, 0x00, 0x00, 0x0A};
    expect_request_failures(f.device, kSpring,
                            {{"getCenterSpring", 0, [&] { return f.spring->getCenterSpring(&v); }},
                             {"setCenterSpring", 1, [&] { return f.spring->setCenterSpring(1); }}});
    expect_request_failures(
        f.device, kDamping,
        {{"getGlobalDamping", 0, [&] { return f.damping->getGlobalDamping(&v); }},
         {"setGlobalDamping", 1, [&] { return f.damping->setGlobalDamping(1); }}});
    expect_request_failures(f.device, kBrake,
                            {{"getInfo", 0, [&] { return f.brake->getInfo(&b); }},
                             {"getMaxLoadPoint", 1, [&] { return f.brake->getMaxLoadPoint(&v); }},
                             {"setMaxLoadPoint", 2, [&] { return f.brake->setMaxLoadPoint(1); }}});
    expect_request_failures(f.device, kTorque,
                            {{"getInfo", 0, [&] { return f.torque->getInfo(&b); }},
                             {"getTorqueLimit", 1, [&] { return f.torque->getTorqueLimit(&v); }},
                             {"setTorqueLimit", 2, [&] { return f.torque->setTorqueLimit(1); }}});
    expect_request_failures(
        f.device, kRange,
        {{"getInfo", 0, [&] { return f.range->getInfo(&v, &v, &v); }},
         {"getOperatingRange", 1, [&] { return f.range->getOperatingRange(&v); }},
         {"setOperatingRange's bounds", 0, [&] { return f.range->setOperatingRange(100); }},
         {"setOperatingRange", 2, [&] { return f.range->setOperatingRange(100); }, {bounds}}});
    expect_request_failures(f.device, kFlux,
                            {{"getGainKF", 0, [&] { return f.flux->getGainKF(&v); }},
                             {"setGainKF", 1, [&] { return f.flux->setGainKF(1); }},
                             {"getGainFX", 2, [&] { return f.flux->getGainFX(&v); }},
                             {"setGainFX", 3, [&] { return f.flux->setGainFX(1); }}});
}

// The bounds are inclusive: 16 and 1024 are sent, while 15 and 1025 are refused without a set
// request. A refused value returns false yet leaves the last error at Success, which is why the
// error is set to Failure first.
TEST(WheelTuningFeatures, OperatingRangeIsCheckedAgainstTheWheelsBounds) {
    const Bytes bounds{0x00, 0x10, 0x04, 0x00, 0x00, 0x0A}; // 16 to 1024
    struct Case {
        std::uint16_t value;
        bool sent;
    } cases[] = {{16, true}, {1024, true}, {15, false}, {1025, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Fixture f;
        // Both replies are scripted even in cases where no set request is expected.
        f.device->script_payloads({bounds, {}});
        set_last_error_code(ErrorCode::Failure);
        EXPECT_EQ(f.range->setOperatingRange(c.value), c.sent);
        EXPECT_EQ(last_error_status().code, ErrorCode::Success);
        // The bounds request is always the first frame. The set frame follows only for accepted
        // values, high byte first.
        std::vector<Bytes> frames{request_frame(kRange, 0)};
        if (c.sent) {
            frames.push_back(request_frame(
                kRange, 2,
                {static_cast<std::uint8_t>(c.value >> 8), static_cast<std::uint8_t>(c.value)}));
        }
        EXPECT_EQ(f.device->frames(), frames);
    }
}

// Three bytes of range information fail getInfo and leave minimum at its earlier 0. Five bytes,
// still one short of six, stop setOperatingRange before it sends a set request.
TEST(WheelTuningFeatures, ShortRangeInformationFailsTheRangeSetter) {
    Fixture f;
    f.device->script(exact_reply({0x00, 0x10, 0x04}));
    std::uint16_t minimum = 0;
    EXPECT_FALSE(f.range->getInfo(&minimum, nullptr, nullptr));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(minimum, 0);
    f.device->script(exact_reply({0x00, 0x10, 0x04, 0x00, 0x00}));
    EXPECT_FALSE(f.range->setOperatingRange(100));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(f.device->frames().size(), 2u) << "the two information requests only";
}

// Each recorder appends one readable line per callback, so a case can compare calls as strings.
struct SpringEvents : Subscriber<IIFeature8131CenterSpring::Event> {
    void onCenterSpringUpdated(std::uint16_t v) override {
        calls.push_back("spring " + std::to_string(v));
    }
    std::vector<std::string> calls;
};
struct DampingEvents : Subscriber<IIFeature8133GlobalDamping::Event> {
    void OnGlobalDampingUpdated(std::uint16_t v) override {
        calls.push_back("damping " + std::to_string(v));
    }
    std::vector<std::string> calls;
};
struct BrakeEvents : Subscriber<IIFeature8134BrakeForce::Event> {
    void OnMaxLoadPointChanged(std::uint16_t v) override {
        calls.push_back("brake " + std::to_string(v));
    }
    std::vector<std::string> calls;
};
struct TorqueEvents : Subscriber<IIFeature8136TorqueLimit::Event> {
    void onTorqueLimitUpdated(std::uint16_t v) override {
        calls.push_back("torque " + std::to_string(v));
    }
    std::vector<std::string> calls;
};
struct RangeEvents : Subscriber<IIFeature8138OperatingRange::Event> {
    void operatingRangeUpdated(std::uint16_t v) override {
        calls.push_back("range " + std::to_string(v));
    }
    std::vector<std::string> calls;
};
struct FluxEvents : Subscriber<IIFeature8139Fluxforce::Event> {
    // Fluxforce has two callbacks: event 0 reaches the KF one and event 1 the FX one.
    void onGainKFUpdated(std::uint16_t v) override { calls.push_back("KF " + std::to_string(v)); }
    void onGainFXUpdated(std::uint16_t v) override { calls.push_back("FX " + std::to_string(v)); }
    std::vector<std::string> calls;
};

// Subscribes a fresh recorder, delivers the report, and returns its calls.
template <class Recorder, class FeaturePtr>
std::vector<std::string> deliver(const FeaturePtr& feature, std::uint8_t event,
                                 const Bytes& payload,
                                 const std::shared_ptr<LabelExecutor>& labels) {
    // The recorder lives only for this call. Its calls can be read right after dispatch_report
    // because LabelExecutor runs each posted job inside post.
    Recorder recorder;
    recorder.subscribe(feature, executor(labels));
    feature->dispatch_report(event, payload);
    return recorder.calls;
}

// Deliver hides the recorder type so all six features fit one case table. Cases with empty calls
// and labels check input that is ignored: spring event 1, a range payload of one byte, and
// Fluxforce event 2.
TEST(WheelTuningFeatures, DecodesTheirEvents) {
    using Deliver = std::function<std::vector<std::string>(Fixture&, std::uint8_t, const Bytes&,
                                                           const std::shared_ptr<LabelExecutor>&)>;
    const Deliver spring = [](Fixture& f, auto e, auto& p, auto& l) {
        return deliver<SpringEvents>(f.spring, e, p, l);
    };
    const Deliver damping = [](Fixture& f, auto e, auto& p, auto& l) {
        return deliver<DampingEvents>(f.damping, e, p, l);
    };
    const Deliver brake = [](Fixture& f, auto e, auto& p, auto& l) {
        return deliver<BrakeEvents>(f.brake, e, p, l);
    };
    const Deliver torque = [](Fixture& f, auto e, auto& p, auto& l) {
        return deliver<TorqueEvents>(f.torque, e, p, l);
    };
    const Deliver range = [](Fixture& f, auto e, auto& p, auto& l) {
        return deliver<RangeEvents>(f.range, e, p, l);
    };
    const Deliver flux = [](Fixture& f, auto e, auto& p, auto& l) {
        return deliver<FluxEvents>(f.flux, e, p, l);
    };
    // Values are read unsigned: 0xFF,0xFF gives 65535. The labels are the job names each feature
    // gives its posted callbacks, and they are compared exactly.
    struct Case {
        const char* what;
        Deliver to;
        std::uint8_t event;
        Bytes payload;
        std::vector<std::string> calls;
        std::vector<std::string> labels;
    } cases[] = {
        {"centre spring",
         spring,
         0,
         {0x01, 0x02},
         {"spring 258"},
         {"feature8131CenterSpring::Event::onCenterSpringUpdated"}},
        {"centre spring, event 1", spring, 1, {0x01, 0x02}, {}, {}},
        {"damping",
         damping,
         0,
         {0xFF, 0xFF},
         {"damping 65535"},
         {"IFeature8133GlobalDamping::Report::OnGlobalDampingUpdated"}},
        {"brake",
         brake,
         0,
         {0x00, 0x64},
         {"brake 100"},
         {"IFeature8134BrakeForce::Report::OnMaxLoadPointChanged"}},
        {"torque",
         torque,
         0,
         {0x00, 0x50},
         {"torque 80"},
         {"feature8136TorqueLimit::Event::onTorqueLimitUpdated"}},
        {"range",
         range,
         0,
         {0x03, 0x84},
         {"range 900"},
         {"feature8138OperatingRange::report::operatingRangeUpdated"}},
        {"range with one byte", range, 0, {0x03}, {}, {}},
        {"gain KF",
         flux,
         0,
         {0x12, 0x34},
         {"KF 4660"},
         {"feature8139Fluxforce::report::onGainKFUpdated"}},
        {"gain FX",
         flux,
         1,
         {0x12, 0x34},
         {"FX 4660"},
         {"feature8139Fluxforce::report::onGainFXUpdated"}},
        {"Fluxforce event 2", flux, 2, {0x12, 0x34}, {}, {}},
    };
    // A fresh Fixture and executor per case keep labels() to this case's jobs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto labels = std::make_shared<LabelExecutor>();
        EXPECT_EQ(c.to(f, c.event, c.payload, labels), c.calls);
        EXPECT_EQ(labels->labels(), c.labels);
    }
}

} // namespace
} // namespace ffbtest::features
