#include "legacy_driver/CVDunnelWheelDevice.hpp"
#include "legacy_driver/CVKrandelRumbleDevice.hpp"
#include "legacy_driver/CVPellithJoystickDevice.hpp"
#include "legacy_driver/CVYarrickWheelDevice.hpp"
#include "legacy_driver/CVZephalWheelDevice.hpp"
#include "legacy_driver/DeviceModels.hpp"
#include "tests/legacy_driver/EffectBuilder.hpp"
#include "tests/legacy_driver/SimulatedLegacyDevice.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(CentringLevels, FollowTheModelTables) {
    struct Case {
        uint32_t strength;
        uint8_t level1;
        uint8_t level2;
    };
    const uint8_t zephal[6] = {0, 0, 15, 0, 180, 255};
    // 5000: MulDiv(5000, 180, 10000) = 90; 15000: 180 + MulDiv(5000, 75, 5000).
    const Case cases[] = {
        {10000, 0, 180}, {5000, 0, 90}, {15000, 15, 255}, {0, 0, 0}, {12500, 8, 218}};
    for (const Case& c : cases) {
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
    EXPECT_EQ((uint32_t{DeviceModels::VendorId} << 16) | DeviceModels::Yarrick.productId,
              p->GetId());
    EXPECT_EQ(10000u, p->GetCurveThreshold());
    EXPECT_EQ(0u, p->GetCentringEnabled());
    EXPECT_EQ(0x63u, yarrick.GetState());
    CForceParameter selector{257, 0, 0};
    EXPECT_EQ(E_INVALIDARG, yarrick.GetForceParameter(&selector))
        << "rumble settings only on rumble pads";
    CVKrandelRumbleDevice krandel;
    EXPECT_EQ(S_OK, krandel.GetForceParameter(&selector));
    EXPECT_EQ(6320u, selector.value);
    CForceParameter centring{3, 0, 0};
    EXPECT_EQ(E_INVALIDARG, krandel.GetForceParameter(&centring));
}

TEST(WheelCentring, ActuatorsOffSendTheCentringSpring) {
    // A hi-res wheel with actuators off and centring disabled still asks for
    // its own spring (14); switched on without centring it lets go (F5).
    SimulatedLegacyDevice sim(DeviceModels::Yarrick.productId);
    CVYarrickWheelDevice wheel;
    ASSERT_EQ(S_OK, wheel.Init(0));
    ASSERT_EQ(S_OK, wheel.SendForceFeedbackCommand(DISFFC_SETACTUATORSOFF));
    EXPECT_TRUE(sim.WaitForCommand({0x14}));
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
    ASSERT_TRUE(sim.WaitForCommand({0x53})) << "the first tick's release";
    ASSERT_EQ(S_OK, joystick.SendForceFeedbackCommand(DISFFC_SETACTUATORSOFF));
    std::this_thread::sleep_for(100ms);
    for (const auto& r : sim.Reports())
        EXPECT_NE(0xF4, r[1]);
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
    sim.Clear();
    CVDunnelWheelDevice unopened;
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
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x12, 0x00}));
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x12, 0x01}));
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x12, 0x03}));
    EXPECT_TRUE(sim.WaitForCommand({0xF8, 0x12, 0x1F}));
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
    CForceParameter mix{256, 0, 1};
    ASSERT_EQ(S_OK, pad.SetForceParameter(&mix));
    ASSERT_EQ(S_OK, pad.Init(0));
    DICONSTANTFORCE force{10000};
    EffectBuilder effect;
    effect.Polar(9000).TypeSpecific(force);
    uint32_t handle = 0;
    ASSERT_EQ(S_OK, pad.DownloadEffect(0, &handle, effect.Get(),
                                       EffectBuilder::kAllParameters | DIEP_START));
    EXPECT_TRUE(sim.WaitForCommand({0x51, 0x00, 0x00, 0x00, 0xFE}));
    pad.Release();
    EXPECT_TRUE(sim.WaitForCommand({0xF3}));
}
