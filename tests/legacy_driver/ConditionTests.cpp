#include "legacy_driver/com/LegacyClassTable.hpp"
#include "legacy_driver/devices/DeviceModels.hpp"
#include "legacy_driver/devices/models/CVPellithJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVTrenbyWheelDevice.hpp"
#include "legacy_driver/effects/conditions/CHiResJoystickDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CHiResJoystickSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CHiResWheelDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CHiResWheelSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CIslindStyleSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CLowResJoystickDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CLowResJoystickSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CRumbleSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CSimulatedDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CSimulatedSpringEffect.hpp"
#include "legacy_driver/effects/conditions/ConditionLevels.hpp"
#include "legacy_driver/effects/conditions/ConditionRouting.hpp"
#include "legacy_driver/simulation/CJoystickSimThread.hpp"
#include "tests/legacy_driver/EffectBuilder.hpp"
#include "tests/legacy_driver/SimulatedLegacyDevice.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ffbtest::legacy {
namespace {

constexpr DWORD StartAll = EffectBuilder::kAllParameters | DIEP_START;
const uint32_t FullGain = 10000;

// A hand-made copy of what CEffect holds after SetParameters.
struct HeldEffect {
    DIEFFECT effect{};
    std::vector<DWORD> axes;
    std::vector<LONG> directions;
    std::vector<DICONDITION> conditions;

    const DIEFFECT& Get() {
        effect.cAxes = static_cast<DWORD>(axes.size());
        effect.rgdwAxes = axes.data();
        effect.rglDirection = directions.data();
        effect.cbTypeSpecificParams = static_cast<DWORD>(conditions.size() * sizeof(DICONDITION));
        effect.lpvTypeSpecificParams = conditions.empty() ? nullptr : conditions.data();
        return effect;
    }
};

// A joystick opened on a simulated device, with a thread that is not
// running: condition reports stay in its ring for the test to read.
struct JoystickRig {
    JoystickRig() : sim(DeviceModels::Pellith.productId) {
        sim.locator.joysticks[0].x = {DI_OK, 0, 32768, 65535};
        sim.locator.joysticks[0].y = {DI_OK, 0, 32768, 65535};
        EXPECT_EQ(S_OK, device.GetInput()->Open(0));
        thread = std::make_unique<CJoystickSimThread>(&device);
    }
    // Ties an effect to the thread, at full device gain.
    void Adopt(CEffect& effect) {
        effect.SetOwner(thread.get());
        effect.SetGainSource(&FullGain);
    }
    std::vector<uint8_t> Next() {
        std::vector<uint8_t> entry(thread->ReportBufferSize(), 0);
        if (!thread->DequeueReport(entry.data()))
            return {};
        entry.resize(7);
        return entry;
    }
    // The first byte of the next queued report; -1 when none is queued.
    int NextFirstByte() {
        const auto next = Next();
        return next.empty() ? -1 : next[0];
    }

    SimulatedLegacyDevice sim;
    CVPellithJoystickDevice device;
    std::unique_ptr<CJoystickSimThread> thread;
};

// An owner whose X velocity the test sets; it reads no device.
class VelocityOwner : public CSimThread {
public:
    VelocityOwner() : CSimThread(nullptr) {}
    bool Run(bool) override { return false; }
    int Tick() override { return 0; }
    // The velocity filter of the base passes a sample through unchanged.
    void SetXVelocity(int32_t v) { StepXVelocityFilter(v); }
};

TEST(ConditionRouting, OneConditionFollowsThePolarDirection) {
    struct Case {
        LONG hundredths;
        bool onX;
    };
    const Case cases[] = {{9000, true}, {18000, false}, {4500, false}, {27000, true}, {0, false}};
    for (const Case& c : cases) {
        HeldEffect held;
        held.effect.dwFlags = DIEFF_POLAR;
        held.axes = {EffectBuilder::Axis(0), EffectBuilder::Axis(1)};
        held.directions = {c.hundredths * 256 / 36000, 0}; // as CEffect holds it
        held.conditions = {DICONDITION{1000, 10000, 10000, 10000, 10000, 0}};
        const RoutedConditions r = ConditionRouting::Route(held.Get(), false);
        EXPECT_TRUE(r.dominant) << c.hundredths;
        EXPECT_EQ(c.onX, r.hasX) << c.hundredths;
        EXPECT_EQ(!c.onX, r.hasY) << c.hundredths;
    }
}

TEST(ConditionRouting, MirroringSpringsFlipAConditionOnANegativeAxis) {
    HeldEffect held;
    held.effect.dwFlags = DIEFF_CARTESIAN;
    held.axes = {EffectBuilder::Axis(0), EffectBuilder::Axis(1)};
    held.directions = {-3, 1};
    held.conditions = {DICONDITION{1000, 8000, 2000, 9000, 5000, 0}};
    const RoutedConditions mirrored = ConditionRouting::Route(held.Get(), true);
    ASSERT_TRUE(mirrored.hasX);
    EXPECT_FALSE(mirrored.hasY);
    EXPECT_EQ(-1000, mirrored.x.lOffset);
    EXPECT_EQ(2000, mirrored.x.lPositiveCoefficient);
    EXPECT_EQ(8000, mirrored.x.lNegativeCoefficient);
    EXPECT_EQ(5000u, mirrored.x.dwPositiveSaturation);
    EXPECT_EQ(9000u, mirrored.x.dwNegativeSaturation);
    const RoutedConditions plain = ConditionRouting::Route(held.Get(), false);
    ASSERT_TRUE(plain.hasX);
    EXPECT_EQ(1000, plain.x.lOffset);
}

TEST(ConditionRouting, OnlyConditionsThatExistAreRead) {
    // One condition on two axes with a direction that is neither polar nor
    // cartesian: the second axis gets nothing instead of a condition read
    // from past the block.
    HeldEffect held;
    held.effect.dwFlags = DIEFF_SPHERICAL;
    held.axes = {EffectBuilder::Axis(0), EffectBuilder::Axis(1)};
    held.directions = {0, 0};
    held.conditions = {DICONDITION{0, 10000, 10000, 10000, 10000, 0}};
    const RoutedConditions r = ConditionRouting::Route(held.Get(), false);
    EXPECT_TRUE(r.hasX);
    EXPECT_FALSE(r.hasY);
    EXPECT_FALSE(r.servesY);

    // No block at all: nothing is routed and the load is 0.
    held.conditions.clear();
    const RoutedConditions none = ConditionRouting::Route(held.Get(), false);
    EXPECT_FALSE(none.hasX || none.hasY);
    EXPECT_EQ(0u, ConditionRouting::SpringLoad(held.Get()));
    EXPECT_EQ(0u, ConditionRouting::DamperLoad(held.Get()));
}

TEST(ConditionLoad, APlayingNativeConditionWithoutBlockHasLoadZero) {
    CHiResJoystickSpringEffect spring;
    spring.SetGainSource(&FullGain);
    EffectBuilder builder;
    spring.SetParameters(StartAll, builder.Get());
    ASSERT_NE(0u, spring.IsPlaying());
    EXPECT_EQ(0u, spring.GetLoad());
}

TEST(ConditionLevels, ByteValuesOfTheNativeReports) {
    EXPECT_EQ(15, ConditionLevels::Level(10000));
    EXPECT_EQ(7, ConditionLevels::LowResLevel(10000, 10000));
    EXPECT_EQ(6, ConditionLevels::LowResLevel(8000, 10000)); // 5, sent as 6
    EXPECT_EQ(0, ConditionLevels::LowResLevel(999, 10000));
    EXPECT_EQ(5, ConditionLevels::DamperLevel(8000)); // 6, sent as 5
}

TEST(NativeJoystickSpring, SendsTheMirroredConditionOnXAndStopsY) {
    JoystickRig rig;
    CHiResJoystickSpringEffect spring;
    rig.Adopt(spring);
    EffectBuilder builder;
    DICONDITION c{1000, 8000, 2000, 9000, 5000, 0};
    builder.Cartesian({EffectBuilder::Axis(0), EffectBuilder::Axis(1)}, {-3, 1}).TypeSpecific(c);
    spring.SetParameters(StartAll, builder.Get());
    EXPECT_TRUE(rig.Next().empty()) << "nothing is sent without a device slot";
    spring.SetDeviceSlot(0);
    const CElapsedTime tick{8};
    spring.Update(&tick);
    // off = MulDiv(-1000, 32767, 10000) = -3277; edges (32768 - 3277) >> 8 = 115;
    // levels: cp 2000 -> 3, cn 8000 -> 12; saturation 5000 -> 128.
    EXPECT_EQ((std::vector<uint8_t>{0, 0x21, 0x0B, 115, 115, 0x3C, 0x00, 0x80}), [&] {
        auto r = rig.Next();
        r.insert(r.begin(), 0);
        r.resize(8);
        return r;
    }());
    EXPECT_EQ(0x83, rig.NextFirstByte());
    spring.Update(&tick);
    EXPECT_TRUE(rig.Next().empty()) << "an unchanged report is not sent again";
    spring.Stop();
    EXPECT_EQ(0x23, rig.NextFirstByte());
}

TEST(NativeJoystickSpring, AReportTheFullRingDroppedIsSentLater) {
    JoystickRig rig;
    uint8_t filler[64] = {};
    // The ring holds far fewer; one that never fills fails here.
    for (int queued = 0; rig.thread->QueueReport(filler, sizeof filler) != 0; ++queued) {
        ASSERT_LT(queued, 100000) << "the ring never fills";
    }
    CHiResJoystickSpringEffect spring;
    rig.Adopt(spring);
    EffectBuilder builder;
    DICONDITION c{0, 10000, 10000, 10000, 10000, 0};
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
    spring.SetParameters(StartAll, builder.Get());
    spring.SetDeviceSlot(0);
    const CElapsedTime tick{8};
    spring.Update(&tick); // dropped: the ring is full
    for (int taken = 0; !rig.Next().empty(); ++taken) {
        ASSERT_LT(taken, 100000) << "the ring never empties";
    }
    spring.Update(&tick);
    EXPECT_EQ(0x21, rig.NextFirstByte());
}

TEST(SimulatedSpring, PositionIsMeasuredAgainstTheCalibration) {
    EXPECT_EQ(9845, CSimulatedSpringEffect::Position(255, 0, 128, 255));
    EXPECT_EQ(0, CSimulatedSpringEffect::Position(128, 0, 128, 255));
    EXPECT_EQ(-9846, CSimulatedSpringEffect::Position(0, 0, 128, 255)); // -128 * 10000 / 130
    // A range whose divisor wraps to 0 gives the centre, not the -1 of a
    // division by zero.
    EXPECT_EQ(0, CSimulatedSpringEffect::Position(0xFFFFFFFFu, 0, 1, 0xFFFFFFFFu));
}

TEST(SimulatedSpring, AtRestInsideItsDeadBandReportsXAsOne) {
    JoystickRig rig;
    CSimulatedSpringEffect spring;
    rig.Adopt(spring);
    EffectBuilder builder;
    DICONDITION c{0, 10000, 10000, 10000, 10000, 2000};
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
    spring.SetParameters(StartAll, builder.Get());
    int32_t x = 0;
    int32_t y = 0;
    uint32_t kind = 9;
    ASSERT_EQ(S_OK, spring.GetForce(&x, &y, &kind));
    EXPECT_EQ(1, x);
    EXPECT_EQ(0, y);
    EXPECT_EQ(0u, kind);
}

TEST(SimulatedSpring, FullDeflectionOfAWheelPullsWithFullForce) {
    // A low-resolution wheel computes its spring on the host from the input
    // reports: X at 255 of 0..255 (centre 128) gives n = 9845 and force 127.
    SimulatedLegacyDevice sim(DeviceModels::Trenby.productId);
    CVTrenbyWheelDevice wheel;
    ASSERT_EQ(S_OK, wheel.Init(0));
    DICONDITION c{0, 10000, 10000, 10000, 10000, 0};
    EffectBuilder builder;
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
    uint32_t handle = 0;
    ASSERT_EQ(S_OK, wheel.DownloadEffect(7, &handle, builder.Get(), StartAll));
    ASSERT_TRUE(sim.SendInput(255, 128, 0));
    EXPECT_TRUE(sim.WaitForCommand({0x11, 0x08, 0xFF, 0x80}));
    wheel.Release();
}

TEST(SimulatedDamper, EachDirectionOfMotionMeetsItsOwnCoefficient) {
    // Force = coefficient x velocity x 20 / 655360000, truncated toward zero:
    // moving toward +X meets the positive coefficient 10000, toward -X the
    // negative one, 2500.
    VelocityOwner owner;
    CSimulatedDamperEffect damper;
    damper.SetOwner(&owner);
    damper.SetGainSource(&FullGain);
    EffectBuilder builder;
    DICONDITION c{0, 10000, 2500, 10000, 10000, 0};
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
    ASSERT_EQ(S_OK, damper.SetParameters(StartAll, builder.Get()));
    struct Case {
        int32_t velocity;
        int32_t force;
    };
    const Case cases[] = {{327680, 100}, {-327680, -25}, {100000, 30}, {-100000, -7}};
    const CElapsedTime tick{8};
    for (const Case& k : cases) {
        owner.SetXVelocity(k.velocity);
        damper.Update(&tick);
        int32_t x = 0;
        int32_t y = 9;
        uint32_t kind = 9;
        ASSERT_EQ(S_OK, damper.GetForce(&x, &y, &kind));
        EXPECT_EQ(k.force, x) << k.velocity;
        EXPECT_EQ(0, y) << k.velocity;
        EXPECT_EQ(0u, kind);
    }
}

TEST(NativeJoystickSpring, SpringStrengthAboveFullReachesTheLevels) {
    // Spring strength 150 % makes the spring gain 15000, which scales the
    // coefficients when they are downloaded, each limited to 10000:
    // positive 8000 -> 12000 -> 10000, level 15; negative 6000 -> 9000,
    // level MulDiv(9000, 15, 10000) = 14. The level byte is 0xFE.
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    CVPellithJoystickDevice joystick;
    ASSERT_EQ(S_OK, joystick.Init(0));
    CForceParameter strength{1, 0, 15000};
    ASSERT_EQ(S_OK, joystick.SetForceParameter(&strength));
    ASSERT_EQ(15000u, joystick.GetProperties()->GetSpringGain());
    DICONDITION c{0, 8000, 6000, 10000, 10000, 0};
    EffectBuilder builder;
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
    uint32_t handle = 0;
    ASSERT_EQ(S_OK, joystick.DownloadEffect(7, &handle, builder.Get(), StartAll));
    const auto report = sim.WaitForCommand({0x21, 0x0B});
    ASSERT_TRUE(report);
    EXPECT_EQ(0xFE, (*report)[5]);
    joystick.Release();
}

TEST(NativeJoystickSpring, TheNumberOfAxesStaysAsFirstGiven) {
    // One axis first; an update that brings two axes, or two directions,
    // without the other array would leave the other one short. It is
    // refused, and the spring still acts on X alone.
    struct Case {
        const char* name;
        DWORD flags;
    };
    const Case cases[] = {{"axes alone", DIEP_AXES}, {"directions alone", DIEP_DIRECTION}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        JoystickRig rig;
        CHiResJoystickSpringEffect spring;
        rig.Adopt(spring);
        DICONDITION c{0, 10000, 10000, 10000, 10000, 0};
        EffectBuilder one;
        one.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
        ASSERT_EQ(S_OK, spring.SetParameters(StartAll, one.Get()));
        spring.SetDeviceSlot(0);
        const CElapsedTime tick{8};
        spring.Update(&tick);
        EXPECT_EQ(0x21, rig.NextFirstByte());

        EffectBuilder two;
        two.Cartesian({EffectBuilder::Axis(1), EffectBuilder::Axis(0)}, {0, 1}).TypeSpecific(c);
        EXPECT_EQ(E_INVALIDARG, spring.SetParameters(k.flags, two.Get()));
        EXPECT_EQ(1u, spring.Parameters().cAxes);
        ASSERT_NE(spring.Parameters().rgdwAxes, nullptr);
        EXPECT_EQ(EffectBuilder::Axis(0), spring.Parameters().rgdwAxes[0]);
        ASSERT_NE(spring.Parameters().rglDirection, nullptr);
        EXPECT_EQ(1, spring.Parameters().rglDirection[0]);
        spring.Update(&tick);
        EXPECT_TRUE(rig.Next().empty()) << "no report for Y, no new one for X";
    }
}

TEST(FlightControllerSpring, RecordHoldsDeadBandCoefficientsAndSaturation) {
    CIslindStyleSpringEffect spring;
    spring.SetGainSource(&FullGain);
    EffectBuilder builder;
    DICONDITION c{0, 10000, -5000, 5000, 10000, 10000};
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
    spring.SetParameters(StartAll, builder.Get());
    const uint8_t* r = spring.Record(0);
    // -32767 and 32767; cn -5000 -> -64 (0xC0), cp 10000 -> 127; 5000 -> 16384.
    const uint8_t expected[8] = {0x01, 0x80, 0xFF, 0x7F, 0xC0, 0x7F, 0x00, 0x40};
    EXPECT_TRUE(std::equal(expected, expected + 8, r));
}

TEST(RumbleSpring, AnOffsetOnXDrivesTheSecondMotor) {
    CRumbleSpringEffect spring(0);
    spring.SetGainSource(&FullGain);
    EffectBuilder builder;
    DICONDITION c{5000, 0, 10000, 0, 0, 0};
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
    spring.SetParameters(StartAll, builder.Get());
    const CElapsedTime tick{8};
    spring.Update(&tick);
    // o = 128, v = 128, L = 128 on force Y, clamped to 127.
    EXPECT_EQ(0, spring.GetStoredForceX());
    EXPECT_EQ(127, spring.GetStoredForceY());
}

TEST(NativeConditionReports, BytesOfEveryNativeConditionClass) {
    // Each effect plays one condition on X (cartesian, one axis) at full
    // gain; the joystick's scaled X calibration is 0, 32768, 65535. The
    // expected report is the first seven bytes of the ring entry, followed by
    // the stop command that CEffect::Stop sends.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CNativeEffect>()> make;
        DICONDITION condition;
        int32_t deviceSlot;
        std::vector<uint8_t> report;
        uint8_t stop;
    };
    const Case cases[] = {
        // Dead band 2000: d = MulDiv(2000, 65535, 10000) / 2 = 6553; edges
        // (32768 - 6553) >> 8 = 102 and (32768 + 6553) >> 8 = 153. Levels:
        // cp 8000 -> MulDiv(7000, 7, 9000) = 5, sent as 6; cn 10000 -> 7.
        // Saturation MulDiv(5000, 100, 10000) = 50, and 50 + the centring
        // level 60 > 101 limits it to 101 - 60 = 41.
        {"low-res spring",
         [] { return std::make_unique<CLowResJoystickSpringEffect>(); },
         {0, 8000, 10000, 5000, 10000, 2000},
         0,
         {0x21, 0x01, 102, 153, 0x67, 0x00, 41},
         0x23},
        // Coefficients under 1000 open the edges fully and give level 0;
        // both negative: sign bits set and the saturation (100) not limited.
        {"low-res spring, weak and negative",
         [] { return std::make_unique<CLowResJoystickSpringEffect>(); },
         {0, -900, -500, 10000, 10000, 2000},
         0,
         {0x21, 0x01, 0x00, 0xFF, 0x00, 0x11, 100},
         0x23},
        // cn -4000 -> MulDiv(4000, 15, 10000) = 6 with sign 1; cp 10000 -> 15.
        {"hi-res damper",
         [] { return std::make_unique<CHiResJoystickDamperEffect>(); },
         {0, 10000, -4000, 10000, 10000, 0},
         0,
         {0x21, 0x0C, 6, 1, 15, 0, 1},
         0x23},
        // cn -3000 -> MulDiv(3000, 7, 10000) = 2; cp 8000 -> 6, sent as 5.
        {"low-res damper",
         [] { return std::make_unique<CLowResJoystickDamperEffect>(); },
         {0, 8000, -3000, 10000, 10000, 0},
         0,
         {0x21, 0x02, 2, 1, 5, 0, 1},
         0x23},
        // Device slot 1. off = MulDiv(2000, 32768, 10000) = 6554, d =
        // MulDiv(1000, 65535, 10000) / 2 = 6554 / 2 = 3277: edges 36045 and
        // 42599, as 11 bits 1126 (0x8C << 3 | 6) and 1331 (0xA6 << 3 | 3).
        // Byte 5: 3 << 5 | 0 << 4 | 6 << 1 | 1 = 0x6D. cp 6000 -> 9, cn -> 15.
        {"hi-res wheel spring",
         [] { return std::make_unique<CHiResWheelSpringEffect>(); },
         {2000, 6000, -10000, 10000, 10000, 1000},
         1,
         {0x41, 0x0B, 0x8C, 0xA6, 0x9F, 0x6D, 0xFF},
         0x43},
        // Device slot 2; cn 2000 -> 3, cp -10000 -> 15 with sign 1.
        {"hi-res wheel damper",
         [] { return std::make_unique<CHiResWheelDamperEffect>(); },
         {0, -10000, 2000, 10000, 10000, 0},
         2,
         {0x81, 0x0C, 3, 0, 15, 1, 1},
         0x83},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoystickRig rig;
        rig.device.GetProperties()->SetCentringLevel(60);
        std::unique_ptr<CNativeEffect> effect = c.make();
        rig.Adopt(*effect);
        EffectBuilder builder;
        builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c.condition);
        effect->SetParameters(StartAll, builder.Get());
        effect->SetDeviceSlot(c.deviceSlot);
        const CElapsedTime tick{8};
        effect->Update(&tick);
        EXPECT_EQ(c.report, rig.Next());
        EXPECT_TRUE(rig.Next().empty()) << "one axis, one report";
        effect->Stop();
        std::vector<uint8_t> stopped = c.report;
        stopped[0] = c.stop;
        EXPECT_EQ(stopped, rig.Next()) << "the stop command keeps the last download";
    }
}

TEST(NativeJoystickSpring, NewParametersAreSentAtOnceAndUnchangedOnesNotAgain) {
    JoystickRig rig;
    CHiResJoystickSpringEffect spring;
    rig.Adopt(spring);
    DICONDITION c{0, 10000, 10000, 10000, 10000, 0};
    EffectBuilder builder;
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
    spring.SetParameters(StartAll, builder.Get());
    spring.SetDeviceSlot(0);
    const CElapsedTime tick{8};
    spring.Update(&tick);
    // Edges 32768 >> 8 = 128, levels 15 and 15, saturation 255.
    EXPECT_EQ((std::vector<uint8_t>{0x21, 0x0B, 128, 128, 0xFF, 0x00, 0xFF}), rig.Next());
    spring.SetParameters(DIEP_TYPESPECIFICPARAMS, builder.Get());
    EXPECT_TRUE(rig.Next().empty()) << "the same parameters send nothing";
    // Positive coefficient -6000: level MulDiv(6000, 15, 10000) = 9 with sign 1.
    c.lPositiveCoefficient = -6000;
    builder.TypeSpecific(c);
    spring.SetParameters(DIEP_TYPESPECIFICPARAMS, builder.Get());
    EXPECT_EQ((std::vector<uint8_t>{0x21, 0x0B, 128, 128, 0x9F, 0x10, 0xFF}), rig.Next());
}

} // namespace
} // namespace ffbtest::legacy
