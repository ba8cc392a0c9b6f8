/*
 * Tests the legacy device models against a simulated device. It covers how centring strength maps
 * to levels, which force-parameter selectors each kind takes, which condition effect class each
 * model creates, and which raw reports the models send on Init, Release, actuator commands, LEDs,
 * range and rumble mixing. Each test builds a SimulatedLegacyDevice for the model's product id
 * before the model, so Init finds a device to open. It then waits on the reports the model's
 * thread queues, and calls Release while the simulator still lives.
 */
#include "legacy_driver/devices/DeviceModels.hpp"
#include "legacy_driver/devices/models/CVDunnelWheelDevice.hpp"
#include "legacy_driver/devices/models/CVFennickWheelDevice.hpp"
#include "legacy_driver/devices/models/CVGorsleyWheelDevice.hpp"
#include "legacy_driver/devices/models/CVHaskelWheelDevice.hpp"
#include "legacy_driver/devices/models/CVIslindJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVKrandelRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVOstrandWheelDevice.hpp"
#include "legacy_driver/devices/models/CVPellithJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVRubeckJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVTrenbyWheelDevice.hpp"
#include "legacy_driver/devices/models/CVUlmaricJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVYarrickWheelDevice.hpp"
#include "legacy_driver/devices/models/CVZephalWheelDevice.hpp"
#include "legacy_driver/effects/conditions/CHiResJoystickDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CHiResJoystickSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CHiResWheelDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CHiResWheelSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CIslindStyleDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CIslindStyleSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CLowResJoystickDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CLowResJoystickSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CRumbleDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CRumbleSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CSimulatedDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CSimulatedSpringEffect.hpp"
#include "tests/legacy_driver/EffectBuilder.hpp"
#include "tests/legacy_driver/SimulatedLegacyDevice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace ffbtest::legacy {
namespace {

using namespace std::chrono_literals;

TEST(CentringLevels, FollowTheModelTables) {
    struct Case {
        uint32_t strength;
        uint8_t level1;
        uint8_t level2;
    };
    // The cases show level 1 rising 0 to 15 and level 2 rising 180 to 255 between strengths 10000
    // and 15000, with level 2 scaled from 0 below 10000. For 12500, MulDiv rounds the halves up:
    // 2500 × 15 / 5000 = 7.5 gives 8, and 180 + 2500 × 75 / 5000 = 217.5 gives 218.
    const uint8_t zephal[6] = {0, 0, 15, 0, 180, 255};
    // 5000: MulDiv(5000, 180, 10000) = 90; 15000: 180 + MulDiv(5000, 75, 5000).
    const Case cases[] = {
        {10000, 0, 180}, {5000, 0, 90}, {15000, 15, 255}, {0, 0, 0}, {12500, 8, 218}};
    for (const Case& c : cases) {
        // Seeded with 99 so that a case where MapCentringLevels leaves an output unwritten fails.
        uint8_t l1 = 99;
        uint8_t l2 = 99;
        CVForceDevice::MapCentringLevels(c.strength, zephal, l1, l2);
        EXPECT_EQ(c.level1, l1) << c.strength;
        EXPECT_EQ(c.level2, l2) << c.strength;
    }
}

TEST(ModelConstruction, PropertiesCarryTheModelValues) {
    CVYarrickWheelDevice yarrick;
    CDeviceProperties* p = yarrick.GetProperties();
    ASSERT_NE(nullptr, p);
    // The id packs the vendor id into the high 16 bits and the product id into the low 16.
    EXPECT_EQ((uint32_t{DeviceModels::VendorId} << 16) | DeviceModels::Yarrick.productId,
              p->GetId());
    EXPECT_EQ(10000u, p->GetCurveThreshold());
    EXPECT_EQ(0u, p->GetCentringEnabled());
    EXPECT_EQ(0x63u, yarrick.GetState());
    // Selector 257 exists only on rumble pads, where it reads back 6320 on a fresh pad. Selector 3
    // is refused on the pad in turn.
    CForceParameter selector{257, 0, 0};
    EXPECT_EQ(E_INVALIDARG, yarrick.GetForceParameter(&selector))
        << "rumble settings only on rumble pads";
    CVKrandelRumbleDevice krandel;
    EXPECT_EQ(S_OK, krandel.GetForceParameter(&selector));
    EXPECT_EQ(6320u, selector.value);
    CForceParameter centring{3, 0, 0};
    EXPECT_EQ(E_INVALIDARG, krandel.GetForceParameter(&centring));
}

// Every selector of SetForceParameter / GetForceParameter on a wheel and on a
// rumble pad: which kind takes it, the largest value it takes and that a
// value set is read back.
TEST(ForceParameters, EachSelectorByKindWithItsLimit) {
    // Selectors marked NoLimit skip the over-the-limit check.
    constexpr uint32_t NoLimit = 0xFFFFFFFF;
    struct Case {
        uint32_t selector;
        bool wheel;
        bool rumble;
        uint32_t largest;
        uint32_t sample;
    };
    const Case cases[] = {
        {0, true, true, 15000, 7000},      {1, true, true, 15000, 7000},
        {2, true, true, 15000, 7000},      {3, true, false, 15000, 7000},
        {4, true, true, NoLimit, 1},       {5, false, false, NoLimit, 1},
        {6, true, false, NoLimit, 1},      {7, false, false, NoLimit, 1},
        {255, false, false, NoLimit, 1},   {256, false, true, NoLimit, 1},
        {257, false, true, NoLimit, 5000}, {258, false, true, NoLimit, 0x7F},
        {259, false, true, NoLimit, 0x81}, {260, false, true, NoLimit, 1},
        {261, false, true, NoLimit, 1},    {262, false, false, NoLimit, 1},
    };
    for (const Case& c : cases) {
        CVYarrickWheelDevice wheel;
        CVKrandelRumbleDevice pad;
        for (CVForceDevice* device :
             {static_cast<CVForceDevice*>(&wheel), static_cast<CVForceDevice*>(&pad)}) {
            // The same case runs on a fresh wheel and a fresh pad, and the kind flag chosen here
            // decides which outcome is expected.
            const bool takes = device == &pad ? c.rumble : c.wheel;
            SCOPED_TRACE(testing::Message() << "selector " << c.selector
                                            << (device == &pad ? " on the pad" : " on the wheel"));
            CForceParameter set{c.selector, 0, c.sample};
            // read starts at 12345 so that a Get that writes nothing cannot match the sample.
            CForceParameter read{c.selector, 0, 12345};
            if (!takes) {
                EXPECT_EQ(E_INVALIDARG, device->SetForceParameter(&set));
                EXPECT_EQ(E_INVALIDARG, device->GetForceParameter(&read));
                continue;
            }
            ASSERT_EQ(S_OK, device->SetForceParameter(&set));
            ASSERT_EQ(S_OK, device->GetForceParameter(&read));
            EXPECT_EQ(c.sample, read.value);
            // The NoLimit skip also keeps c.largest + 1 below from wrapping to 0.
            if (c.largest == NoLimit)
                continue;
            // One over the limit is refused, and the limit itself is then accepted, so the bound
            // is inclusive.
            CForceParameter over{c.selector, 0, c.largest + 1};
            EXPECT_EQ(E_INVALIDARG, device->SetForceParameter(&over));
            CForceParameter top{c.selector, 0, c.largest};
            EXPECT_EQ(S_OK, device->SetForceParameter(&top));
        }
    }
}

template <typename Effect>
bool IsA(const CEffect* effect) {
    // dynamic_cast on a const pointer gives null for any other class, including an unrelated
    // sibling condition class.
    return dynamic_cast<const Effect*>(effect) != nullptr;
}

using GainAddress = const uint32_t* (CDeviceProperties::*)() const;

// The expected outcome of one model's condition downloads, passed to ExpectConditionEffects.
struct ConditionMaking {
    const char* model;
    bool (*isSpring)(const CEffect*);
    bool (*isDamper)(const CEffect*);
    // Member-function pointers to the CDeviceProperties getters. The addresses they return are
    // what the spring's and the dampers' gain sources must equal, called through ->*.
    GainAddress springGain;
    GainAddress damperGain;
    // Whether the conditions reach the simulation thread themselves.
    bool owned;
};

// Downloads a spring (7) and the three damper types (8 to 10) on an opened
// device of the model and checks the effect each one became.
template <typename Device>
void ExpectConditionEffects(uint16_t productId, const ConditionMaking& expected) {
    SCOPED_TRACE(expected.model);
    SimulatedLegacyDevice sim(productId);
    Device device;
    ASSERT_EQ(S_OK, device.Init(0));
    CDeviceProperties* properties = device.GetProperties();
    ASSERT_NE(nullptr, properties);
    // Two identical conditions give the builder a block wide enough for two axes. All four
    // downloads reuse it.
    DICONDITION c[2] = {{0, 5000, 5000, 10000, 10000, 0}, {0, 5000, 5000, 10000, 10000, 0}};
    EffectBuilder builder;
    builder.TypeSpecific(c);
    for (uint32_t type : {7u, 8u, 9u, 10u}) {
        uint32_t handle = 0;
        // DownloadEffect hands out a handle one above the index that GetEffect takes, hence handle
        // - 1.
        ASSERT_EQ(S_OK, device.DownloadEffect(type, &handle, builder.Get(),
                                              EffectBuilder::kAllParameters))
            << type;
        const CEffect* effect = device.GetEffect(handle - 1);
        ASSERT_NE(nullptr, effect) << type;
        const bool spring = type == 7;
        EXPECT_TRUE(spring ? expected.isSpring(effect) : expected.isDamper(effect)) << type;
        // Pointers are compared, so the effect must read the property field itself rather than a
        // copy of its value. Trenby and Ostrand take strength addresses and Krandel the effective
        // gain.
        EXPECT_EQ((properties->*(spring ? expected.springGain : expected.damperGain))(),
                  effect->GetGainSource())
            << type;
        // Owned conditions name the device's simulation thread as owner. The Islind classes keep a
        // null owner.
        EXPECT_EQ(expected.owned ? device.GetSimThread() : nullptr, effect->GetOwner()) << type;
    }
    device.Release();
}

TEST(ConditionEffects, EachKindMakesItsOwn) {
    using P = CDeviceProperties;
    // Each call opens its own simulator and device in turn, so models do not share reports.
    ExpectConditionEffects<CVRubeckJoystickDevice>(
        DeviceModels::Rubeck.productId,
        {"Rubeck", IsA<CLowResJoystickSpringEffect>, IsA<CLowResJoystickDamperEffect>,
         &P::SpringGainAddress, &P::DamperGainAddress, true});
    ExpectConditionEffects<CVPellithJoystickDevice>(
        DeviceModels::Pellith.productId,
        {"Pellith", IsA<CHiResJoystickSpringEffect>, IsA<CHiResJoystickDamperEffect>,
         &P::SpringGainAddress, &P::DamperGainAddress, true});
    ExpectConditionEffects<CVTrenbyWheelDevice>(
        DeviceModels::Trenby.productId,
        {"Trenby", IsA<CSimulatedSpringEffect>, IsA<CSimulatedDamperEffect>,
         &P::SpringStrengthAddress, &P::DamperStrengthAddress, true});
    ExpectConditionEffects<CVYarrickWheelDevice>(
        DeviceModels::Yarrick.productId,
        {"Yarrick", IsA<CHiResWheelSpringEffect>, IsA<CHiResWheelDamperEffect>,
         &P::SpringGainAddress, &P::DamperGainAddress, true});
    // The one high-resolution wheel whose dampers are computed on the host.
    ExpectConditionEffects<CVOstrandWheelDevice>(
        DeviceModels::Ostrand.productId,
        {"Ostrand", IsA<CHiResWheelSpringEffect>, IsA<CSimulatedDamperEffect>,
         &P::SpringGainAddress, &P::DamperStrengthAddress, true});
    ExpectConditionEffects<CVIslindJoystickDevice>(
        DeviceModels::Islind.productId,
        {"Islind", IsA<CIslindStyleSpringEffect>, IsA<CIslindStyleDamperEffect>,
         &P::SpringGainAddress, &P::DamperGainAddress, false});
    ExpectConditionEffects<CVKrandelRumbleDevice>(
        DeviceModels::Krandel.productId,
        {"Krandel", IsA<CRumbleSpringEffect>, IsA<CRumbleDamperEffect>, &P::EffectiveGainAddress,
         &P::EffectiveGainAddress, true});
}

TEST(WheelCentring, ActuatorsOffSendTheCentringSpring) {
    // A hi-res wheel with actuators off and centring disabled still asks for
    // its own spring (14); switched on without centring it lets go (F5).
    SimulatedLegacyDevice sim(DeviceModels::Yarrick.productId);
    CVYarrickWheelDevice wheel;
    ASSERT_EQ(S_OK, wheel.Init(0));
    ASSERT_EQ(S_OK, wheel.SendForceFeedbackCommand(DISFFC_SETACTUATORSOFF));
    EXPECT_TRUE(sim.WaitForCommand({0x14}));
    // The actuators-off centring spring comes with the nominal level 180. The F5 sent on switching
    // on sets the level to 0.
    EXPECT_EQ(180u, wheel.GetProperties()->GetCentringLevel());
    ASSERT_EQ(S_OK, wheel.SendForceFeedbackCommand(DISFFC_SETACTUATORSON));
    EXPECT_TRUE(sim.WaitForCommand({0xF5}));
    EXPECT_EQ(0u, wheel.GetProperties()->GetCentringLevel());
    wheel.Release();
}

TEST(JoystickCentring, ActuatorsOffWithoutCentringSendNothing) {
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    CVPellithJoystickDevice joystick;
    ASSERT_EQ(S_OK, joystick.Init(0));
    // Waiting for the first tick's report shows the thread is running before actuators are turned
    // off.
    ASSERT_TRUE(sim.WaitForCommand({0x53})) << "the first tick's release";
    ASSERT_EQ(S_OK, joystick.SendForceFeedbackCommand(DISFFC_SETACTUATORSOFF));
    // Gives the thread time to send an F4 if it were going to. The loop then checks every report
    // received, since F4 sits in byte 1 after the report id.
    std::this_thread::sleep_for(100ms);
    for (const auto& r : sim.Reports()) {
        ASSERT_GE(r.size(), 2u);
        EXPECT_NE(0xF4, r[1]);
    }
    // A joystick that was never Init'd has no thread, so SendConfig returns E_HANDLE instead of
    // queuing.
    EXPECT_EQ(E_HANDLE, CVPellithJoystickDevice().SendConfig(10000, 0)) << "no thread without Init";
    joystick.Release();
}

TEST(WheelReports, DunnelSendsInitialisationAndRelease) {
    SimulatedLegacyDevice sim(DeviceModels::Dunnel.productId);
    {
        CVDunnelWheelDevice wheel;
        ASSERT_EQ(S_OK, wheel.Init(0));
        EXPECT_TRUE(sim.WaitForCommand({0x09, 0x03}));
        wheel.Release();
        EXPECT_TRUE(sim.WaitForCommand({0x09, 0x01}));
    }
    // Without a device to open there is no thread and no report.
    sim.locator.joysticks.clear();
    // Clearing drops the reports of the opened wheel, so Count sees only what the unopened one
    // sends.
    sim.Clear();
    CVDunnelWheelDevice unopened;
    // With the joystick list emptied, Init finds nothing to open and fails.
    EXPECT_NE(S_OK, unopened.Init(0));
    unopened.Release();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(0u, sim.Count());
}

TEST(ZephalLeds, FillBandByBandAndBlinkAtTheRedLine) {
    SimulatedLegacyDevice sim(DeviceModels::Zephal.productId);
    CVZephalWheelDevice wheel;
    EXPECT_EQ(E_FAIL, wheel.SetRpmLeds(3000, 4000, 8000)) << "no thread yet";
    ASSERT_EQ(S_OK, wheel.Init(0));
    // The red-line blink state is reset through the class, not the instance, so the first red-line
    // step here starts a fresh blink whatever ran before.
    CVZephalWheelDevice::ResetRedLineBlink();
    struct Step {
        float rpm;
        uint32_t level;
    };
    const Step steps[] = {{3000, 0}, {4000, 1}, {5000, 2}, {5100, 2}, {7999, 6}};
    for (const Step& s : steps) {
        EXPECT_EQ(S_OK, wheel.SetRpmLeds(s.rpm, 4000, 8000));
        EXPECT_EQ(s.level, wheel.GetLedLevel()) << s.rpm;
    }
    // The masks fill from the low bit: level 0 lights nothing, level 1 0x01, level 2 0x03, and
    // level 6 all five LEDs as 0x1F.
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x12, 0x00}));
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x12, 0x01}));
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x12, 0x03}));
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x12, 0x1F}));
    // Cleared so the waits below can only match reports sent after this point, not the earlier
    // 0x1F.
    sim.Clear();
    EXPECT_EQ(S_OK, wheel.SetRpmLeds(8000, 4000, 8000)); // red line: all five
    EXPECT_EQ(7u, wheel.GetLedLevel());
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x12, 0x1F}));
    std::this_thread::sleep_for(200ms);
    sim.Clear();
    EXPECT_EQ(S_OK, wheel.SetRpmLeds(9000, 4000, 8000)); // more than 150 ms later: dark
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x12, 0x00}));
    wheel.Release();
}

TEST(ZephalRange, IsLimitedTo3600Degrees) {
    SimulatedLegacyDevice sim(DeviceModels::Zephal.productId);
    CVZephalWheelDevice wheel;
    EXPECT_FALSE(wheel.SetRange(900)) << "no thread yet";
    EXPECT_FALSE(wheel.GetRange().has_value());
    ASSERT_EQ(S_OK, wheel.Init(0));
    EXPECT_TRUE(wheel.SetRange(4000));
    // 4000 is clamped to 3600, and the command carries it little-endian: 0x0E10 = 14 × 256 + 16 =
    // 3600.
    EXPECT_EQ(3600u, wheel.GetRange().value_or(0));
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x81, 0x10, 0x0E}));
    Norv::Wheel::EscapeCommands::LedCaps caps{};
    ASSERT_TRUE(wheel.GetLedCaps(&caps));
    EXPECT_EQ(5u, caps.led_count);
    EXPECT_EQ(3u, caps.led_format);
    wheel.Release();
}

TEST(RumbleMixing, MergesBothMotorsIntoOne) {
    // X = 127 and Y = 0 give a = 254, b = 0; merged, 254 >= 161 moves it to
    // the second motor.
    SimulatedLegacyDevice sim(DeviceModels::Krandel.productId);
    CVKrandelRumbleDevice pad;
    // Selector 256 at 1 turns motor mixing on, and it is set before Init.
    CForceParameter mix{256, 0, 1};
    ASSERT_EQ(S_OK, pad.SetForceParameter(&mix));
    ASSERT_EQ(S_OK, pad.Init(0));
    DICONSTANTFORCE force{10000};
    EffectBuilder effect;
    effect.Polar(9000).TypeSpecific(force);
    uint32_t handle = 0;
    ASSERT_EQ(S_OK, pad.DownloadEffect(0, &handle, effect.Get(),
                                       EffectBuilder::kAllParameters | DIEP_START));
    // The merged value 254 (0xFE) sits in the report's fifth byte, with the first motor's bytes at
    // 0.
    EXPECT_TRUE(sim.WaitForCommand({0x51, 0x00, 0x00, 0x00, 0xFE}));
    pad.Release();
    // Release turns the motors off with an F3 command.
    EXPECT_TRUE(sim.WaitForCommand({0xF3}));
}

struct ConfigRun {
    // Only reports with F4, F5 or 14 in byte 1, in the order sent.
    std::vector<SimulatedLegacyDevice::Report> reports; // the centring commands sent
    std::vector<uint32_t> levels;                       // centringLevel after each step
};

// Drives one model's SendConfig through the actuator and centring states:
// centring off with actuators off, then on; centring on with actuators on,
// then off.
template <typename Device>
ConfigRun RunCentringSteps(uint16_t product, size_t expectedReports) {
    SimulatedLegacyDevice sim(product);
    Device device;
    ConfigRun run;
    EXPECT_EQ(S_OK, device.Init(0));
    struct Step {
        uint32_t centring;
        uint32_t command;
    };
    const Step steps[] = {{0, DISFFC_SETACTUATORSOFF},
                          {0, DISFFC_SETACTUATORSON},
                          {1, DISFFC_SETACTUATORSON},
                          {1, DISFFC_SETACTUATORSOFF}};
    for (const Step& s : steps) {
        // Selector 6 switches centring on (1) or off (0) before each actuator command.
        CForceParameter centring{6, 0, s.centring};
        EXPECT_EQ(S_OK, device.SetForceParameter(&centring));
        EXPECT_EQ(S_OK, device.SendForceFeedbackCommand(s.command));
        run.levels.push_back(device.GetProperties()->GetCentringLevel());
    }
    // Byte 0 is the report id and byte 1 the command, so a report needs at least two bytes to be
    // checked.
    const auto isConfig = [](const SimulatedLegacyDevice::Report& r) {
        return r.size() > 1 && (r[1] == 0xF4 || r[1] == 0xF5 || r[1] == 0x14);
    };
    // Polls for up to about 5 s (500 × 10 ms) until the expected number of config reports has
    // come. The extra 30 ms then lets one report too many show up as a mismatch.
    for (int i = 0; i < 500; ++i) {
        const auto all = sim.Reports();
        if (static_cast<size_t>(std::count_if(all.begin(), all.end(), isConfig)) >= expectedReports)
            break;
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(30ms);
    for (const auto& r : sim.Reports())
        if (isConfig(r))
            run.reports.push_back(r);
    device.Release();
    return run;
}

SimulatedLegacyDevice::Report Command(uint8_t command) {
    // A 65-byte report with id 0 and the command in byte 1, the form the simulator records.
    SimulatedLegacyDevice::Report report(65, 0);
    report[1] = command;
    return report;
}

TEST(CentringConfig, EveryModelSendsItsForm) {
    // F4/F5 form: off without centring sends nothing, on without centring
    // F5, centring on F4 with either. 14/F5 form: off always 14, on without
    // centring F5, on with centring 14. The level is the table's nominal
    // second value at the default strength 10000, 0 after F5.
    struct Case {
        const char* model;
        ConfigRun run;
        std::vector<uint8_t> commands;
        std::vector<uint32_t> levels;
    };
    // Three commands for four steps, because the first step, actuators off without centring, sends
    // nothing in this form.
    const std::vector<uint8_t> f4f5 = {0xF5, 0xF4, 0xF4};
    const std::vector<uint8_t> f14f5 = {0x14, 0xF5, 0x14, 0x14};
    // In the F4/F5 form the first step leaves level 100 for every model, although nothing is sent.
    // The 14/F5 form leaves its nominal level there.
    const auto f4Levels = [](uint32_t nominal) {
        return std::vector<uint32_t>{100, 0, nominal, nominal};
    };
    const auto f14Levels = [](uint32_t nominal) {
        return std::vector<uint32_t>{nominal, 0, nominal, nominal};
    };
    // Each RunCentringSteps call runs to the end, Release included, while the array is built, so
    // the models run one after another.
    const Case cases[] = {
        {"Rubeck", RunCentringSteps<CVRubeckJoystickDevice>(DeviceModels::Rubeck.productId, 3),
         f4f5, f4Levels(100)},
        {"Pellith", RunCentringSteps<CVPellithJoystickDevice>(DeviceModels::Pellith.productId, 3),
         f4f5, f4Levels(217)},
        {"Ulmaric", RunCentringSteps<CVUlmaricJoystickDevice>(DeviceModels::Ulmaric.productId, 3),
         f4f5, f4Levels(100)},
        {"Trenby", RunCentringSteps<CVTrenbyWheelDevice>(DeviceModels::Trenby.productId, 3), f4f5,
         f4Levels(90)},
        {"Haskel", RunCentringSteps<CVHaskelWheelDevice>(DeviceModels::Haskel.productId, 3), f4f5,
         f4Levels(90)},
        {"Dunnel", RunCentringSteps<CVDunnelWheelDevice>(DeviceModels::Dunnel.productId, 4), f14f5,
         f14Levels(128)},
        {"Fennick", RunCentringSteps<CVFennickWheelDevice>(DeviceModels::Fennick.productId, 4),
         f14f5, f14Levels(128)},
        {"Yarrick", RunCentringSteps<CVYarrickWheelDevice>(DeviceModels::Yarrick.productId, 4),
         f14f5, f14Levels(180)},
        {"Gorsley", RunCentringSteps<CVGorsleyWheelDevice>(DeviceModels::Gorsley.productId, 4),
         f14f5, f14Levels(180)},
        {"Ostrand", RunCentringSteps<CVOstrandWheelDevice>(DeviceModels::Ostrand.productId, 4),
         f14f5, f14Levels(204)},
        {"Zephal", RunCentringSteps<CVZephalWheelDevice>(DeviceModels::Zephal.productId, 4), f14f5,
         f14Levels(180)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        std::vector<SimulatedLegacyDevice::Report> expected;
        for (uint8_t command : c.commands)
            expected.push_back(Command(command));
        EXPECT_EQ(expected, c.run.reports);
        EXPECT_EQ(c.levels, c.run.levels);
    }
}

// The wheel commands (09 ..) a model sends over Init and Release.
template <typename Device>
std::vector<SimulatedLegacyDevice::Report> WheelCommands(uint16_t product) {
    SimulatedLegacyDevice sim(product);
    {
        Device wheel;
        EXPECT_EQ(S_OK, wheel.Init(0));
        // Gives the thread time to send its initialisation before Release queues the release
        // command.
        std::this_thread::sleep_for(30ms);
        wheel.Release();
    }
    std::vector<SimulatedLegacyDevice::Report> commands;
    for (const auto& r : sim.Reports())
        if (r.size() > 1 && r[1] == 0x09)
            commands.push_back(r);
    return commands;
}

TEST(WheelReports, InitialisationAndReleaseOnTheirModelsOnly) {
    SimulatedLegacyDevice::Report init(65, 0);
    init[1] = 0x09;
    init[2] = 0x03;
    SimulatedLegacyDevice::Report release = init;
    release[2] = 0x01;
    const std::vector<SimulatedLegacyDevice::Report> both = {init, release};
    EXPECT_EQ(both, WheelCommands<CVDunnelWheelDevice>(DeviceModels::Dunnel.productId));
    EXPECT_EQ(both, WheelCommands<CVHaskelWheelDevice>(DeviceModels::Haskel.productId));
    EXPECT_EQ(both, WheelCommands<CVOstrandWheelDevice>(DeviceModels::Ostrand.productId));
    // Fennick, Trenby and Zephal send no 09 command at either Init or Release.
    EXPECT_TRUE(WheelCommands<CVFennickWheelDevice>(DeviceModels::Fennick.productId).empty());
    EXPECT_TRUE(WheelCommands<CVTrenbyWheelDevice>(DeviceModels::Trenby.productId).empty());
    EXPECT_TRUE(WheelCommands<CVZephalWheelDevice>(DeviceModels::Zephal.productId).empty());
}

TEST(FlightControllerCentring, RecordsFollowCentringAndActuators) {
    SimulatedLegacyDevice sim(DeviceModels::Islind.productId);
    CVIslindJoystickDevice joystick;
    ASSERT_EQ(S_OK, joystick.Init(0));
    // Selector 3 at 15000 is the strength that the 50 in the expected records comes from.
    CForceParameter strength{3, 0, 15000};
    ASSERT_EQ(S_OK, joystick.SetForceParameter(&strength));
    CForceParameter centring{6, 0, 1};
    ASSERT_EQ(S_OK, joystick.SetForceParameter(&centring));
    ASSERT_EQ(S_OK, joystick.SendForceFeedbackCommand(DISFFC_SETACTUATORSON));
    // MulDiv(15000, 50, 15000) = 50, 0x7F, 0x46 at bytes 4-6 and 34-36 of
    // the report (report id 2 at byte 0); nothing else but the zero forces.
    SimulatedLegacyDevice::Report on(65, 0);
    on[0] = 0x02;
    for (size_t base : {size_t{4}, size_t{34}}) {
        on[base] = 50;
        on[base + 1] = 0x7F;
        on[base + 2] = 0x46;
    }
    // The whole 65-byte report must match, so any other nonzero byte fails the wait.
    EXPECT_TRUE(sim.WaitFor([&](const auto& r) { return r == on; }));
    // Centring off with the actuators on clears the records again.
    centring.value = 0;
    ASSERT_EQ(S_OK, joystick.SetForceParameter(&centring));
    // Cleared so that the all-zero report waited for below is a new one, sent after centring went
    // off.
    sim.Clear();
    ASSERT_EQ(S_OK, joystick.SendForceFeedbackCommand(DISFFC_SETACTUATORSON));
    SimulatedLegacyDevice::Report off(65, 0);
    off[0] = 0x02;
    EXPECT_TRUE(sim.WaitFor([&](const auto& r) { return r == off; }));
    joystick.Release();
}

TEST(FlightControllerFeature, ReleaseAndDestructorEachSendFourFour) {
    SimulatedLegacyDevice sim(DeviceModels::Islind.productId);
    const std::vector<std::vector<BYTE>> once = {{0x04, 0x04}};
    {
        CVIslindJoystickDevice joystick;
        ASSERT_EQ(S_OK, joystick.Init(0));
        // Init sets no feature report. The first 04 04 comes only with Release.
        EXPECT_TRUE(sim.hid.featuresSet.empty());
        joystick.Release();
        EXPECT_EQ(once, sim.hid.featuresSet);
    }
    const std::vector<std::vector<BYTE>> twice = {{0x04, 0x04}, {0x04, 0x04}};
    // The second 04 04 comes from the destructor at the end of the block, after Release had
    // already sent one.
    EXPECT_EQ(twice, sim.hid.featuresSet);
}

} // namespace
} // namespace ffbtest::legacy
