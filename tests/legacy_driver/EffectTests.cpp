/*
 * Exercises effect timing, parameter storage, envelope shaping and direction splitting, mostly on
 * a constant effect. Each test loads a DIEFFECT built by EffectBuilder through SetParameters,
 * starts the effect with Start(0, iterations) and drives it with Update calls that carry an
 * elapsed time, usually the 8 ms kTick. Results are read back through the effect's getters,
 * ApplyEnvelope, SplitPolar and SplitCartesian, or as an EffectForce through ForceOf. In these
 * assertions the third EffectForce field reads 1 while the effect is playing and past its start
 * delay, and 0 during the delay or once the effect has stopped.
 */
#include "legacy_driver/effects/CConstantEffect.hpp"
#include "legacy_driver/effects/periodic/CSineEffect.hpp"
#include "tests/legacy_driver/EffectBuilder.hpp"
#include "tests/legacy_driver/EffectForce.hpp"

#include <gtest/gtest.h>

namespace ffbtest::legacy {
namespace {

// One 8 ms update; the tests count time in multiples of it, so 13 ticks make 104 ms.
const CElapsedTime kTick{8};

// A constant force of the given magnitude along +X, ready to start.
void LoadConstant(CConstantEffect& effect, EffectBuilder& builder, LONG magnitude = 10000) {
    // A single cartesian axis, axis 0, with direction 1 puts the whole magnitude on X; 10000 then
    // reads back as an X force of 127, full scale.
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(DICONSTANTFORCE{magnitude});
    // A failed ASSERT here returns only from this helper, not from the calling test, so the caller
    // carries on with the effect as it was.
    ASSERT_EQ(effect.SetParameters(EffectBuilder::kAllParameters, builder.Get()), S_OK);
}

TEST(EffectTiming, StartDelayIsWaitedOutInTicksBeforeTimeCounts) {
    CConstantEffect effect;
    EffectBuilder builder;
    // 20 ms of delay against 8 ms ticks: 20 - 8 = 12, then 12 - 8 = 4, and the third tick takes
    // the last 4 ms, leaving the remainder clamped at 0.
    builder.StartDelayMs(20);
    LoadConstant(effect, builder);
    ASSERT_EQ(effect.Start(0, 1), S_OK);

    const int32_t delays[] = {12, 4, 0, 0};
    // The 4 ms left over from the third tick is not counted as elapsed time; counting begins on
    // the fourth tick, which adds a full 8 ms.
    const uint32_t elapsed[] = {0, 0, 0, 8};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(8 * (i + 1));
        // The force is read before Update, so the first two reads fall at 0 ms and 8 ms, while
        // delay still remains.
        if (i < 2) {
            EXPECT_EQ(ForceOf(effect), (EffectForce{0, 0, 0})) << "silent in the delay";
        }
        effect.Update(&kTick);
        EXPECT_EQ(effect.GetRemainingStartDelay(), delays[i]);
        EXPECT_EQ(effect.GetElapsed(), elapsed[i]);
    }
    // After 32 ms the delay is over and the full-scale constant force is playing.
    EXPECT_EQ(ForceOf(effect), (EffectForce{127, 0, 1}));
}

TEST(EffectTiming, IterationEndsAtTheFirstTickPastTheDuration) {
    CConstantEffect effect;
    EffectBuilder builder;
    // Elapsed time must exceed the duration to end the iteration: 12 ticks reach 96 ms, still at
    // or below 100, and the 13th reaches 104.
    builder.DurationMs(100);
    LoadConstant(effect, builder);
    effect.Start(0, 1);
    for (int i = 1; i <= 12; ++i) {
        effect.Update(&kTick);
        ASSERT_EQ(effect.IsPlaying(), 1u) << 8 * i << " ms";
    }
    EXPECT_EQ(effect.GetElapsed(), 96u);
    effect.Update(&kTick); // 104 ms
    EXPECT_EQ(effect.IsPlaying(), 0u);
    EXPECT_EQ(ForceOf(effect), (EffectForce{0, 0, 0}));
    // Ending the iteration clears the stored X force as well as the output.
    EXPECT_EQ(effect.GetStoredForceX(), 0);
}

TEST(EffectTiming, IterationsRestartWithTheirStartDelay) {
    // Duration 16 ms, delay 8 ms: each iteration is one delay tick and three
    // counting ticks (8, 16, 24 > 16), so three iterations last 12 ticks.
    CConstantEffect effect;
    EffectBuilder builder;
    builder.DurationMs(16).StartDelayMs(8);
    LoadConstant(effect, builder);
    // Three iterations; the remaining-iteration count includes the one that is running.
    effect.Start(0, 3);
    for (int tick = 1; tick <= 11; ++tick) {
        effect.Update(&kTick);
        ASSERT_EQ(effect.IsPlaying(), 1u) << "tick " << tick;
        // Ticks 4 and 8 are the third counting tick of the first and second iterations, where
        // elapsed reaches 24 > 16 and the next iteration begins with the full 8 ms delay again.
        if (tick == 4 || tick == 8) {
            EXPECT_EQ(effect.GetRemainingStartDelay(), 8)
                << "restarted with its delay at tick " << tick;
            EXPECT_EQ(effect.GetElapsed(), 0u);
        }
    }
    // Tick 11 falls within the third and last iteration, which still counts as one remaining; tick
    // 12 ends it.
    EXPECT_EQ(effect.GetRemainingIterations(), 1u);
    effect.Update(&kTick);
    EXPECT_EQ(effect.IsPlaying(), 0u);
}

TEST(EffectTiming, InfiniteIterationsNeverStop) {
    CConstantEffect effect;
    EffectBuilder builder;
    builder.DurationMs(8);
    LoadConstant(effect, builder);
    // With an 8 ms duration, elapsed 16 > 8 restarts the effect every second tick, so 500 ticks
    // run about 250 iterations; INFINITE is never counted down.
    effect.Start(0, INFINITE);
    for (int tick = 0; tick < 500; ++tick)
        effect.Update(&kTick);
    EXPECT_EQ(effect.IsPlaying(), 1u);
    EXPECT_EQ(effect.GetRemainingIterations(), INFINITE);
}

TEST(EffectTiming, StopKeepsTheElapsedTimeAndStartResetsIt) {
    CConstantEffect effect;
    EffectBuilder builder;
    LoadConstant(effect, builder);
    effect.Start(0, 1);
    effect.Update(&kTick);
    effect.Update(&kTick);
    // Stop freezes the elapsed time at two ticks, 16 ms, and later updates leave it there.
    effect.Stop();
    EXPECT_EQ(effect.GetElapsed(), 16u);
    effect.Update(&kTick);
    EXPECT_EQ(effect.GetElapsed(), 16u);
    // A new Start rewinds the elapsed time to zero.
    effect.Start(0, 1);
    EXPECT_EQ(effect.GetElapsed(), 0u);
}

TEST(EffectParameters, TimesAreHeldInMillisecondsAndLevelsLimited) {
    CConstantEffect effect;
    EffectBuilder builder;
    // As the assertions below show, the arguments are attack level, attack time, fade level and
    // fade time; levels above 10000 are clamped to 10000, and an attack time of 0 is held as 1.
    builder.DurationMs(1500).StartDelayMs(30).Envelope(12000, 0, 20000, 7);
    LoadConstant(effect, builder);
    const DIEFFECT& held = effect.Parameters();
    // DIEFFECT times arrive in microseconds and are held in milliseconds, so the builder's 1500 ms
    // reads back as 1500.
    EXPECT_EQ(held.dwDuration, 1500u);
    EXPECT_EQ(held.dwStartDelay, 30u);
    ASSERT_TRUE(effect.HasEnvelope());
    EXPECT_EQ(effect.Envelope().dwAttackLevel, 10000u);
    EXPECT_EQ(effect.Envelope().dwFadeLevel, 10000u);
    EXPECT_EQ(effect.Envelope().dwAttackTime, 1u); // at least 1 ms
    EXPECT_EQ(effect.Envelope().dwFadeTime, 7u);

    DIEFFECT noEnvelope = *builder.Get();
    noEnvelope.lpEnvelope = nullptr;
    // INFINITE is kept as it is rather than divided down to milliseconds.
    noEnvelope.dwDuration = INFINITE;
    // DIEP_ENVELOPE with a null lpEnvelope removes the held envelope.
    EXPECT_EQ(effect.SetParameters(DIEP_ENVELOPE | DIEP_DURATION, &noEnvelope), S_OK);
    EXPECT_FALSE(effect.HasEnvelope());
    EXPECT_EQ(effect.Parameters().dwDuration, INFINITE);
}

TEST(EffectParameters, MissingAxesAreRefusedButTheRestApplies) {
    CConstantEffect effect;
    EffectBuilder builder;
    LoadConstant(effect, builder);
    DIEFFECT eff = *builder.Get();
    eff.rgdwAxes = nullptr;
    eff.dwDuration = 40000;
    // The null axis array is refused with E_INVALIDARG, yet the duration in the same call is still
    // applied: 40000 microseconds are held as 40 ms, and the axis count stays at 1.
    EXPECT_EQ(effect.SetParameters(DIEP_AXES | DIEP_DURATION, &eff), E_INVALIDARG);
    EXPECT_EQ(effect.Parameters().dwDuration, 40u);
    EXPECT_EQ(effect.Parameters().cAxes, 1u);
    eff = *builder.Get();
    eff.cAxes = 0;
    // A direction array with zero axes is refused as well, leaving the earlier direction of 1 in
    // place.
    EXPECT_EQ(effect.SetParameters(DIEP_DIRECTION, &eff), E_INVALIDARG);
    ASSERT_NE(effect.Parameters().rglDirection, nullptr);
    EXPECT_EQ(effect.Parameters().rglDirection[0], 1);
}

TEST(EffectParameters, TheFirstAxisOrDirectionArrayFixesTheCount) {
    CConstantEffect effect;
    EffectBuilder two;
    two.Cartesian({EffectBuilder::Axis(0), EffectBuilder::Axis(1)}, {3, 4});
    // With no axes held yet, the first two-entry direction array sets the axis count to 2.
    ASSERT_EQ(effect.SetParameters(DIEP_DIRECTION, two.Get()), S_OK);
    EXPECT_EQ(effect.Parameters().cAxes, 2u);
    // Later axis arrays must match the count already fixed.
    EXPECT_EQ(effect.SetParameters(DIEP_AXES, two.Get()), S_OK) << "the same count";
    two.Cartesian({EffectBuilder::Axis(0), EffectBuilder::Axis(1)}, {-5, 6});
    EXPECT_EQ(effect.SetParameters(DIEP_DIRECTION, two.Get()), S_OK);
    ASSERT_NE(effect.Parameters().rglDirection, nullptr);
    // Cartesian direction entries are held as given, here -5.
    EXPECT_EQ(effect.Parameters().rglDirection[0], -5);

    EffectBuilder three;
    three.Cartesian({EffectBuilder::Axis(0), EffectBuilder::Axis(1), EffectBuilder::Axis(2)},
                    {1, 2, 3});
    // Three entries against the fixed count of two are refused, and neither the count nor the held
    // direction changes.
    EXPECT_EQ(effect.SetParameters(DIEP_AXES | DIEP_DIRECTION, three.Get()), E_INVALIDARG);
    EXPECT_EQ(effect.Parameters().cAxes, 2u);
    ASSERT_NE(effect.Parameters().rglDirection, nullptr);
    EXPECT_EQ(effect.Parameters().rglDirection[0], -5);
}

TEST(EffectParameters, StartFlagStartsTheEffect) {
    CConstantEffect effect;
    EffectBuilder builder;
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(DICONSTANTFORCE{5000});
    // DIEP_START starts playback from SetParameters itself, with a single iteration and no Start
    // call.
    EXPECT_EQ(effect.SetParameters(EffectBuilder::kAllParameters | DIEP_START, builder.Get()),
              S_OK);
    EXPECT_EQ(effect.IsPlaying(), 1u);
    EXPECT_EQ(effect.GetRemainingIterations(), 1u);
}

class Envelope : public ::testing::Test {
protected:
    // Magnitude m after the effect has run t ms.
    int32_t At(uint32_t t, int32_t m) {
        // Each call restarts the effect and applies one update of t ms, so every case is measured
        // from a fresh start instead of adding up.
        effect.Start(0, 1);
        const CElapsedTime step{t};
        effect.Update(&step);
        // Shapes m at the elapsed time just set and keeps the sign of m.
        return effect.ApplyEnvelope(m);
    }
    CConstantEffect effect;
    EffectBuilder builder;
};

TEST_F(Envelope, AttackRisesFromItsLevelAndFadeFallsToItsLevel) {
    // Duration 1000 ms, an attack from level 0 over 100 ms and a fade to level 2000 over the last
    // 200 ms. During the attack the output moves linearly from the attack level to m: at 99 ms
    // with m = 8000 this gives 0 + 99 * 8000 / 100 = 7920.
    builder.DurationMs(1000).Envelope(0, 100, 2000, 200);
    LoadConstant(effect, builder);
    struct Case {
        uint32_t t;
        int32_t m, expected;
    };
    // At exactly 800 ms the fade has not begun; it applies only once the elapsed time passes 1000
    // - 200.
    const Case cases[] = {
        {0, 10000, 0},                            // attack level
        {40, 10000, 4000},                        // 0 + 40 * 10000 / 100
        {40, -10000, -4000},                      // sign kept
        {99, 8000, 7920},    {100, 10000, 10000}, // sustain
        {800, 10000, 10000},                      // fade starts after 1000 - 200
        {904, 10000, 5840},                       // 10000 + 104 * (2000 - 10000) / 200
        {901, 10000, 5960},                       // 10000 - 101 * 40 = 5960
        {999, 10000, 2040},
    };
    for (const auto& c : cases)
        EXPECT_EQ(At(c.t, c.m), c.expected) << "t=" << c.t << " m=" << c.m;
}

TEST_F(Envelope, AttackOfZeroTimeStartsAtTheAttackLevel) {
    // Attack level 3000 with an attack time of 0, which is held as 1 ms.
    builder.Envelope(3000, 0, 0, 0);
    LoadConstant(effect, builder);
    effect.Start(0, 1);
    // At 0 ms, before any update, the output is the attack level itself.
    EXPECT_EQ(effect.ApplyEnvelope(10000), 3000);
    // One millisecond already ends the 1 ms attack, so the full magnitude passes.
    EXPECT_EQ(At(1, 10000), 10000);
}

TEST_F(Envelope, FadeLongerThanTheDurationDoesNotFade) {
    // The 200 ms fade is longer than the 100 ms duration; neither 96 ms nor 50 ms is scaled down.
    builder.DurationMs(100).Envelope(10000, 0, 0, 200);
    LoadConstant(effect, builder);
    EXPECT_EQ(At(96, 10000), 10000);
    EXPECT_EQ(At(50, 10000), 10000);
}

TEST_F(Envelope, InfiniteDurationNeverFades) {
    builder.Envelope(10000, 0, 0, 200);
    LoadConstant(effect, builder);
    // Even 100000 ms in, no fade scales the 7000 magnitude.
    EXPECT_EQ(At(100000, 7000), 7000);
}

TEST(EffectDirection, PolarAnglesAreHeldInTwoHundredFiftySixths) {
    // Hundredths of a degree become 256ths of a turn as angle * 256 / 36000, truncated and
    // wrapped: 35999 gives 255.99, held as 255; 36000 wraps to 0; and 45000 gives 320, wrapped to
    // 64.
    const std::pair<LONG, LONG> cases[] = {{0, 0},       {9000, 64}, {18000, 128}, {27000, 192},
                                           {35999, 255}, {36000, 0}, {45000, 64}};
    for (const auto& [given, held] : cases) {
        CConstantEffect effect;
        EffectBuilder builder;
        builder.Polar(given).TypeSpecific(DICONSTANTFORCE{10000});
        ASSERT_EQ(effect.SetParameters(EffectBuilder::kAllParameters, builder.Get()), S_OK);
        ASSERT_NE(effect.Parameters().rglDirection, nullptr);
        EXPECT_EQ(effect.Parameters().rglDirection[0], held) << given;
    }
}

TEST(EffectDirection, PolarSplitFollowsTheSine) {
    // x = qsin(a) * m * 127 / 10240000, y = qsin(a + 64) * m * 127 / 10240000.
    // qsin: 0 -> 0, 32 -> 724, 64 -> 1023, 96 -> table[31] = 706.
    struct Case {
        uint8_t angle;
        int32_t m, x, y;
    };
    // Angle 32 with m = 10000 gives x = 724 * 10000 * 127 / 10240000 = 89.8, rounded to 90. m =
    // 20000 at angle 64 gives 253.8, rounded to 254, so SplitPolar itself does not limit the
    // result to the scale of 127.
    const Case cases[] = {
        {0, 10000, 0, 127},  {64, 10000, 127, 0},    {128, 10000, 0, -127}, {192, 10000, -127, 0},
        {32, 10000, 90, 88}, {32, -10000, -90, -88}, {64, 5000, 63, 0}, // 63.44
        {64, 20000, 254, 0},
    };
    CConstantEffect effect;
    for (const auto& c : cases) {
        int32_t x = 0, y = 0;
        // The last argument is the full-scale value, 127 in the formula above.
        effect.SplitPolar(c.m, c.angle, &x, &y, 127);
        EXPECT_EQ(x, c.x) << int(c.angle) << " " << c.m;
        EXPECT_EQ(y, c.y) << int(c.angle) << " " << c.m;
    }
}

TEST(EffectDirection, CartesianSplitNormalisesAndTurnsYAround) {
    struct Case {
        const char* name;
        std::vector<DWORD> axes;
        std::vector<LONG> directions;
        int32_t x, y;
    };
    const DWORD X = EffectBuilder::Axis(0), Y = EffectBuilder::Axis(1);
    // Direction vectors are normalised to unit length before scaling, and a positive Y direction
    // produces a negative Y force.
    const Case cases[] = {
        {"along +X", {X, Y}, {5, 0}, 127, 0},
        // 1/sqrt(2) * 1024 = 724.08 -> 724; 724 * 10000 * 127 / 10240000 = 89.8
        {"diagonal", {X, Y}, {1, 1}, 90, -90},
        // Axes given Y first: the entries are put back in X, Y order.
        {"axes reordered", {Y, X}, {0, 5}, 127, 0},
        {"both zero goes to +Y", {X, Y}, {0, 0}, 0, 127},
        {"one Y axis pushes negative", {Y}, {1}, 0, -127},
        {"one X axis with 0 counts as +1", {X}, {0}, 127, 0},
        {"one X axis reversed", {X}, {-3}, -127, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CConstantEffect effect;
        EffectBuilder builder;
        builder.Cartesian(c.axes, c.directions).TypeSpecific(DICONSTANTFORCE{10000});
        ASSERT_EQ(effect.SetParameters(EffectBuilder::kAllParameters, builder.Get()), S_OK);
        // Both outputs start at -1, so each case shows that SplitCartesian wrote them.
        int32_t x = -1, y = -1;
        effect.SplitCartesian(10000, &x, &y, true, 127);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(EffectDirection, APlayingEffectFollowsEachNewDirection) {
    // One effect whose direction changes between ticks, the axes given once.
    const DWORD X = EffectBuilder::Axis(0);
    const DWORD Y = EffectBuilder::Axis(1);
    struct Change {
        const char* name;
        std::vector<LONG> directions;
        EffectForce force;
    };
    const Change changes[] = {
        {"along +X", {5, 0}, {127, 0, 1}},
        {"diagonal", {1, 1}, {90, -90, 1}},
        {"both zero goes to +Y", {0, 0}, {0, 127, 1}},
        {"along -Y", {0, 7}, {0, -127, 1}},
        {"back along +X", {3, 0}, {127, 0, 1}},
    };
    CConstantEffect effect;
    EffectBuilder builder;
    // The axes are set once here; each change below sends only DIEP_DIRECTION.
    builder.Cartesian({X, Y}, {5, 0}).TypeSpecific(DICONSTANTFORCE{10000});
    ASSERT_EQ(effect.SetParameters(EffectBuilder::kAllParameters | DIEP_START, builder.Get()),
              S_OK);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        builder.Cartesian({X, Y}, c.directions);
        // The new direction applies to the playing effect at the next update, without a restart.
        ASSERT_EQ(effect.SetParameters(DIEP_DIRECTION, builder.Get()), S_OK);
        effect.Update(&kTick);
        EXPECT_EQ(ForceOf(effect), c.force);
    }
}

TEST(EffectDirection, HugeMagnitudesSaturateInsteadOfOverflowing) {
    CConstantEffect effect;
    EffectBuilder builder;
    // INT32_MIN as the constant magnitude; the X force comes out clamped at -127 rather than
    // wrapped to a positive value.
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(DICONSTANTFORCE{INT32_MIN});
    ASSERT_EQ(effect.SetParameters(EffectBuilder::kAllParameters, builder.Get()), S_OK);
    effect.Start(0, 1);
    effect.Update(&kTick);
    EXPECT_EQ(ForceOf(effect), (EffectForce{-127, 0, 1}));
    int32_t x = 0, y = 0;
    // With INT32_MAX the X split only has to stay positive and above 127, which shows the
    // intermediate product did not wrap.
    effect.SplitPolar(INT32_MAX, 64, &x, &y, 127);
    EXPECT_GT(x, 127);
    EXPECT_EQ(y, 0);
}

} // namespace
} // namespace ffbtest::legacy
