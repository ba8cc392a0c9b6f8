/*
 * Checks CDeviceProperties from factory creation through Reset and Recompute: gains, centring
 * settings, output range and the 128-entry response curve. Setters change the effective gain at
 * once, but the spring and damper gains and the curve change only in Recompute, so tests call
 * setters, then Recompute, then read. The fixture resets every object to one id before each test.
 */
#include "legacy_driver/devices/CDeviceProperties.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ffbtest::legacy {
namespace {

class DeviceProperties : public ::testing::Test {
protected:
    void SetUp() override {
        // The unique_ptr takes ownership of the pointer from CreateDefault; Reset follows because
        // the factory values differ, as the first test shows.
        props.reset(CDeviceProperties::CreateDefault());
        ASSERT_NE(props, nullptr);
        props->Reset(0x2E4B1101);
    }
    std::unique_ptr<CDeviceProperties> props;
};

TEST_F(DeviceProperties, FactoryValuesBeforeReset) {
    std::unique_ptr<CDeviceProperties> fresh(CDeviceProperties::CreateDefault());
    // Before Reset both centring fields hold 10000 and the curve is all zero; Reset sets them to
    // 100 and 0 and fills the curve.
    EXPECT_EQ(fresh->GetCentringLevel(), 10000u);
    EXPECT_EQ(fresh->GetCentringEnabled(), 10000u);
    EXPECT_EQ(fresh->GetCurveEntry(64), 0);
    EXPECT_EQ(fresh->GetRumbleMixThreshold(), 6320u);
}

TEST_F(DeviceProperties, ResetGivesFullGainsAndIdentityCurve) {
    EXPECT_EQ(props->GetId(), 0x2E4B1101u);
    EXPECT_EQ(props->GetEffectiveGain(), 10000u);
    EXPECT_EQ(props->GetSpringGain(), 10000u);
    EXPECT_EQ(props->GetDamperGain(), 10000u);
    EXPECT_EQ(props->GetCentringLevel(), 100u);
    EXPECT_EQ(props->GetCentringEnabled(), 0u);
    EXPECT_EQ(props->GetEnabled(), 1u);
    EXPECT_EQ(props->GetCurveThreshold(), 10000u);
    uint8_t low = 1, high = 1;
    props->GetOutputRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
    // Raw bytes of the centring table; only indices 1 and 5 are checked.
    const uint8_t* table = props->CentringTableAddress();
    EXPECT_EQ(table[1], 4);
    EXPECT_EQ(table[5], 150);
    // At full gain with threshold 10000 the curve maps each index to itself.
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(props->GetCurveEntry(i), i) << i;
}

TEST_F(DeviceProperties, FullStrengthBendsTheCurveUpward) {
    // k = 1 + 3 * 5000 / 5000 = 4, exponent 0.25:
    // (1/127)^0.25 * 127 + 0.5 = 38.4, (64/127)^0.25 * 127 + 0.5 = 107.5.
    props->SetStrength(15000);
    // The curve and the derived gains are rebuilt only here.
    props->Recompute();
    EXPECT_EQ(props->GetEffectiveGain(), 15000u);
    EXPECT_EQ(props->GetSpringGain(), 15000u);
    EXPECT_EQ(props->GetDamperGain(), 15000u);
    EXPECT_EQ(props->GetCurveEntry(0), 0);
    EXPECT_EQ(props->GetCurveEntry(1), 38);
    EXPECT_EQ(props->GetCurveEntry(64), 107);
    EXPECT_EQ(props->GetCurveEntry(127), 127);
    // Negative input mirrors the positive curve, so -64 maps to -107.
    EXPECT_EQ(props->ApplyCurve(-64), -107);
    EXPECT_EQ(props->ApplyCurve(0), 0);
}

// The worked figures fit k = 1 + 3 * (gain - threshold) / (15000 - threshold) with exponent 1/k;
// gain 10000 and threshold 9000 give 1.5.
TEST_F(DeviceProperties, ModelThresholdBendsFromItsOwnGain) {
    // k = 1 + 3 * 1000 / 6000 = 1.5: (64/127)^(2/3) * 127 + 0.5 = 80.9.
    props->SetCurveThreshold(9000);
    props->Recompute();
    EXPECT_EQ(props->GetCurveEntry(64), 80);
    EXPECT_EQ(props->GetCurveEntry(127), 127);
}

TEST_F(DeviceProperties, HalfGainStaysLinear) {
    // 5000 is below the 10000 threshold, so the curve does not bend.
    props->SetGain(5000);
    props->Recompute();
    EXPECT_EQ(props->GetEffectiveGain(), 5000u);
    EXPECT_EQ(props->GetSpringGain(), 5000u);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(props->GetCurveEntry(i), i);
}

TEST_F(DeviceProperties, SetGainAloneLeavesTheDerivedGainsForRecompute) {
    props->SetGain(5000);
    // SetGain changes the effective gain at once, while spring and damper keep 10000 until
    // Recompute.
    EXPECT_EQ(props->GetEffectiveGain(), 5000u);
    EXPECT_EQ(props->GetSpringGain(), 10000u);
    EXPECT_EQ(props->GetDamperGain(), 10000u);
    props->Recompute();
    EXPECT_EQ(props->GetSpringGain(), 5000u);
    EXPECT_EQ(props->GetDamperGain(), 5000u);
}

// Every derived gain rounds halves up: 4999.5 gives 5000, 1666.5 gives 1667 and 1665.5 gives 1666.
TEST_F(DeviceProperties, DerivedGainsRoundHalvesUp) {
    props->SetGain(3333);
    props->SetStrength(15000); // 3333 * 15000 / 10000 = 4999.5
    EXPECT_EQ(props->GetEffectiveGain(), 5000u);
    props->SetDamperStrength(3333); // 5000 * 3333 / 10000 = 1666.5
    props->SetSpringStrength(3331); // 1665.5
    props->Recompute();
    EXPECT_EQ(props->GetDamperGain(), 1667u);
    EXPECT_EQ(props->GetSpringGain(), 1666u);
}

TEST_F(DeviceProperties, ThresholdAtTheCurveLimitKeepsTheCurveStraight) {
    // With the threshold at 15000 the span 15000 - threshold is zero, and the curve stays the
    // identity even at strength 15000.
    props->SetCurveThreshold(15000);
    props->SetStrength(15000);
    props->Recompute();
    EXPECT_EQ(props->GetCurveEntry(64), 64);
}

} // namespace
} // namespace ffbtest::legacy
