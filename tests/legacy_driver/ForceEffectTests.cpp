/*
 * Checks the forces that constant, ramp, custom and five periodic effects produce. Effects are
 * built along +X with EffectBuilder, started, and then moved on by single Update steps of any
 * length through Advance, so that one step can land on a chosen point of the period. Periodic
 * effects keep a phase accumulator in which one period spans 2^24, so a phase of p 256ths reads p
 * * 65536 and positions wrap within 0xFFFFFF. Assertions read that accumulator, the raw Waveform
 * value on a scale reaching ±1024, and the output through ForceOf.
 */
#include "legacy_driver/effects/CConstantEffect.hpp"
#include "legacy_driver/effects/CCustomEffect.hpp"
#include "legacy_driver/effects/CRampEffect.hpp"
#include "legacy_driver/effects/periodic/CSawDownEffect.hpp"
#include "legacy_driver/effects/periodic/CSawUpEffect.hpp"
#include "legacy_driver/effects/periodic/CSineEffect.hpp"
#include "legacy_driver/effects/periodic/CSquareEffect.hpp"
#include "legacy_driver/effects/periodic/CTriangleEffect.hpp"
#include "tests/legacy_driver/EffectBuilder.hpp"
#include "tests/legacy_driver/EffectForce.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ffbtest::legacy {
namespace {

// One update covering ms milliseconds, however long.
void Advance(CEffect& effect, uint32_t ms) {
    const CElapsedTime step{ms};
    effect.Update(&step);
}

DIPERIODIC Periodic(DWORD magnitude, LONG offset, DWORD phase, DWORD periodMs) {
    // Milliseconds become the microseconds a DIPERIODIC carries; INFINITE is passed through rather
    // than multiplied.
    return DIPERIODIC{magnitude, offset, phase, periodMs == INFINITE ? INFINITE : periodMs * 1000};
}

// A periodic effect along +X (one cartesian axis), so that its X force is
// v * 127 / 10000 of its signed magnitude v.
template <typename T>
std::unique_ptr<T> AlongX(const DIPERIODIC& block) {
    auto effect = std::make_unique<T>();
    EffectBuilder builder;
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(block);
    // EXPECT rather than ASSERT, so a refused block is reported and the effect is still returned.
    EXPECT_EQ(effect->SetParameters(EffectBuilder::kAllParameters, builder.Get()), S_OK);
    return effect;
}

enum class Wave { Square, Sine, Triangle, SawUp, SawDown };

std::unique_ptr<CPeriodicEffect> MakeWave(Wave wave, const DIPERIODIC& block) {
    switch (wave) {
    case Wave::Square:
        return AlongX<CSquareEffect>(block);
    case Wave::Sine:
        return AlongX<CSineEffect>(block);
    case Wave::Triangle:
        return AlongX<CTriangleEffect>(block);
    case Wave::SawUp:
        return AlongX<CSawUpEffect>(block);
    case Wave::SawDown:
        return AlongX<CSawDownEffect>(block);
    }
    // Reached only for a value outside the five enumerators.
    return nullptr;
}

TEST(PeriodicEffect, WaveformsAtChosenPhases) {
    // Period 256 ms: one millisecond advances the phase by one 256th, so the
    // time of the single update is the phase p. Magnitude 10000, gain 10000:
    // v = w * 10000 / 1024 and the X force v * 127 / 10000, both rounded.
    // Table values: quarter sine 32 -> 724, 44 -> 903, 63 -> 1023; ramp
    // 16 -> 260, 31 -> 503, 32 -> 520, 55 -> 893, 63 -> 1024.
    struct Case {
        Wave wave;
        uint32_t p;
        int32_t w, force;
    };
    // For example, the triangle at p = 16 reads 260, so v = 260 * 10000 / 1024 = 2539 and the
    // force is 2539 * 127 / 10000 = 32.2, rounded to 32.
    const Case cases[] = {
        {Wave::Square, 0, 1024, 127},
        {Wave::Square, 127, 1024, 127},
        {Wave::Square, 128, -1024, -127},
        {Wave::Square, 255, -1024, -127},
        {Wave::Sine, 0, 0, 0},
        {Wave::Sine, 32, 724, 90},
        {Wave::Sine, 64, 1023, 127},
        {Wave::Sine, 128, 0, 0},
        {Wave::Sine, 160, -724, -90},
        {Wave::Sine, 192, -1023, -127},
        {Wave::Triangle, 16, 260, 32},
        {Wave::Triangle, 64, 1024, 127},
        {Wave::Triangle, 96, 503, 62},
        {Wave::Triangle, 200, -893, -111},
        {Wave::SawUp, 0, 0, 0},
        {Wave::SawUp, 128, 520, 64},
        {Wave::SawUp, 255, 1024, 127},
        {Wave::SawDown, 0, 1024, 127},
        {Wave::SawDown, 128, 503, 62},
        {Wave::SawDown, 255, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "wave " << static_cast<int>(c.wave) << " p " << c.p);
        auto effect = MakeWave(c.wave, Periodic(10000, 0, 0, 256));
        effect->Start(0, 1);
        Advance(*effect, c.p);
        // Start leaves the accumulator at phase 0, so after p ms of a 256 ms period it reads p *
        // 65536.
        EXPECT_EQ(effect->GetPhaseAccumulator(), c.p * 65536u);
        EXPECT_EQ(effect->Waveform(), c.w);
        EXPECT_EQ(ForceOf(*effect), (EffectForce{c.force, 0, 1}));
    }
}

TEST(PeriodicEffect, SquareAlongPolarNorthAlternatesEveryHalfPeriod) {
    auto effect = std::make_unique<CSquareEffect>();
    EffectBuilder builder;
    // Polar angle 0 puts the force on +Y.
    builder.Polar(0).TypeSpecific(Periodic(10000, 0, 0, 1000));
    ASSERT_EQ(effect->SetParameters(EffectBuilder::kAllParameters, builder.Get()), S_OK);
    effect->Start(0, 1);
    // 134217 per 8 ms tick; half a period (0x800000) is passed at tick 63.
    for (int tick = 1; tick <= 125; ++tick) {
        Advance(*effect, 8);
        const int32_t expected = tick < 63 ? 127 : -127;
        ASSERT_EQ(ForceOf(*effect), (EffectForce{0, expected, 1})) << "tick " << tick;
    }
    // 125 * 134217 is past 2^24, so only the low 24 bits remain.
    EXPECT_EQ(effect->GetPhaseAccumulator(), (125u * 134217u) & 0xFFFFFFu);
}

TEST(PeriodicEffect, PeriodIsHeldInMillisecondsWithShortPeriodsAtAQuarterPhase) {
    struct Case {
        DWORD periodMs, phase;
        DWORD heldPeriod, heldPhase;
    };
    // A 10 ms period is held as 16 ms. For the 10 ms and 20 ms periods a phase of 18000 is held as
    // 64, while the 24 ms period keeps the 128 that the angle gives.
    const Case cases[] = {
        {10, 18000, 16, 64},    {20, 18000, 20, 64},      {24, 18000, 24, 128},
        {1000, 9000, 1000, 64}, {1000, 35999, 1000, 255}, {INFINITE, 27000, INFINITE, 192},
    };
    for (const auto& c : cases) {
        auto effect = AlongX<CSineEffect>(Periodic(12000, -20000, c.phase, c.periodMs));
        DIPERIODIC held{};
        ASSERT_TRUE(effect->GetPeriodic(held));
        EXPECT_EQ(held.dwPeriod, c.heldPeriod) << c.periodMs;
        EXPECT_EQ(held.dwPhase, c.heldPhase) << c.periodMs;
        // Magnitude 12000 and offset -20000 are clamped to 10000 and -10000.
        EXPECT_EQ(held.dwMagnitude, 10000u);
        EXPECT_EQ(held.lOffset, -10000);
        effect->Start(0, 1);
        // Start seeds the accumulator with the held phase in 256ths times 65536.
        EXPECT_EQ(effect->GetPhaseAccumulator(), c.heldPhase * 65536u);
    }
}

TEST(PeriodicEffect, OneSecondSineTakesOneHundredTwentyFiveTicks) {
    auto effect = AlongX<CSineEffect>(Periodic(10000, 0, 0, 1000));
    effect->Start(0, 1);
    Advance(*effect, 8);
    EXPECT_EQ(effect->GetPhaseAccumulator(), 134217u); // 8 * 2^24 / 1000
}

TEST(PeriodicEffect, LongStepsKeepTheRightPhase) {
    // 300 ms of a 1000 ms period: 300 * 2^24 / 1000 = 5033164 (phase 76);
    // 1300 ms wraps to the same position in the period.
    auto effect = AlongX<CSineEffect>(Periodic(10000, 0, 0, 1000));
    effect->Start(0, 1);
    Advance(*effect, 300);
    EXPECT_EQ(effect->GetPhaseAccumulator(), 5033164u);
    effect->Start(0, 1);
    Advance(*effect, 1300);
    EXPECT_EQ(effect->GetPhaseAccumulator(), (21810380u) & 0xFFFFFFu); // 1300 * 2^24 / 1000
    // One hour away (a pause): 3600000 ms is 3600 whole periods.
    effect->Start(0, 1);
    Advance(*effect, 3600000);
    // 3600000 * 2^24 does not fit in 32 bits, yet after 3600 whole periods the position comes out
    // exactly 0.
    EXPECT_EQ(effect->GetPhaseAccumulator(), 0u);
}

TEST(PeriodicEffect, PeriodChangeOfAPlayingWaveformSetsTheNextSteps) {
    // Same 8 ms ticks throughout: each step follows the period held at the
    // time, including a change to an endless period and back.
    struct Step {
        DWORD periodMs;
        uint32_t advance; // 8 * 2^24 / period
    };
    // 8 * 2^24 / 500 = 268435.5 and 8 * 2^24 / 250 = 536870.9, both truncated; an INFINITE period
    // adds nothing.
    const Step steps[] = {{1000, 134217}, {1000, 134217}, {500, 268435},
                          {INFINITE, 0},  {250, 536870},  {1000, 134217}};
    auto effect = AlongX<CSineEffect>(Periodic(10000, 0, 0, 1000));
    effect->Start(0, INFINITE);
    uint32_t expected = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.periodMs);
        EffectBuilder builder;
        builder.Cartesian({EffectBuilder::Axis(0)}, {1})
            .TypeSpecific(Periodic(10000, 0, 0, step.periodMs));
        // Only the type-specific block changes: the accumulator is kept, and the next step
        // advances at the new period.
        ASSERT_EQ(effect->SetParameters(DIEP_TYPESPECIFICPARAMS, builder.Get()), S_OK);
        Advance(*effect, 8);
        expected = (expected + step.advance) & 0xFFFFFFu;
        EXPECT_EQ(effect->GetPhaseAccumulator(), expected);
    }
}

TEST(PeriodicEffect, PhaseChangeShiftsAPlayingWaveform) {
    auto effect = AlongX<CSineEffect>(Periodic(10000, 0, 0, 1000));
    effect->Start(0, INFINITE);
    Advance(*effect, 8);
    ASSERT_EQ(effect->GetPhaseAccumulator(), 134217u);

    EffectBuilder builder;
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(Periodic(10000, 0, 9000, 1000));
    ASSERT_EQ(effect->SetParameters(DIEP_TYPESPECIFICPARAMS, builder.Get()), S_OK);
    // Moving the phase from 0 to 9000, which is 64 256ths, adds the difference of 64 * 65536 to
    // the running accumulator while the effect keeps playing.
    EXPECT_EQ(effect->GetPhaseAccumulator(), 134217u + 64u * 65536u); // a quarter period on
    EXPECT_EQ(effect->IsPlaying(), 1u);

    // Parameters without a new block leave the phase where it is.
    ASSERT_EQ(effect->SetParameters(DIEP_GAIN, builder.Get()), S_OK);
    EXPECT_EQ(effect->GetPhaseAccumulator(), 134217u + 64u * 65536u);

    DIPERIODIC held{};
    ASSERT_TRUE(effect->GetPeriodic(held));
    // The period is still held as 1000 ms after both changes.
    EXPECT_EQ(held.dwPeriod, 1000u);
}

TEST(PeriodicEffect, PhaseChangeBelowTheStartOfThePeriodWrapsIntoIt) {
    // Phase 192, then 300 ms: 12582912 + 5033164 = 17616076, kept as 838860.
    auto effect = AlongX<CSineEffect>(Periodic(10000, 0, 27000, 1000));
    effect->Start(0, 1);
    Advance(*effect, 300);
    ASSERT_EQ(effect->GetPhaseAccumulator(), 838860u);
    // Phase back to 0 moves 192 256ths back: 838860 - 12582912 + 2^24.
    EffectBuilder builder;
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(Periodic(10000, 0, 0, 1000));
    ASSERT_EQ(effect->SetParameters(DIEP_TYPESPECIFICPARAMS, builder.Get()), S_OK);
    // A 0 ms update leaves the accumulator where the phase change put it, and the force read next
    // reflects phase 76.
    Advance(*effect, 0);
    EXPECT_EQ(effect->GetPhaseAccumulator(), 5033164u);
    // Phase 76: qsin(76) = table[51] = 972, v = 9492, force 120.5
    EXPECT_EQ(effect->Waveform(), 972);
    EXPECT_EQ(ForceOf(*effect), (EffectForce{121, 0, 1}));
}

TEST(PeriodicEffect, InfinitePeriodFreezesTheWaveform) {
    // Phase 9000 is 64 256ths; with an INFINITE period, 50 ticks leave the accumulator there,
    // holding the sine at its peak of 1023 and the force at 127.
    auto effect = AlongX<CSineEffect>(Periodic(10000, 0, 9000, INFINITE));
    effect->Start(0, 1);
    for (int i = 0; i < 50; ++i)
        Advance(*effect, 8);
    EXPECT_EQ(effect->GetPhaseAccumulator(), 64u * 65536u);
    EXPECT_EQ(ForceOf(*effect), (EffectForce{127, 0, 1}));
}

TEST(PeriodicEffect, OffsetIsAddedAfterTheGainAndClampedOnTheWayOut) {
    // Phase 64: v = 9990 (1023 * 10000 / 1024) + 5000 = 14990 -> 190.4
    auto effect = AlongX<CSineEffect>(Periodic(10000, 5000, 0, 256));
    effect->Start(0, 1);
    Advance(*effect, 64);
    // The stored X keeps 14990 * 127 / 10000 = 190.4 as 190; only ForceOf clamps it to 127.
    EXPECT_EQ(effect->GetStoredForceX(), 190);
    EXPECT_EQ(ForceOf(*effect), (EffectForce{127, 0, 1}));
    // Phase 192 with half effect gain: v = -4995 + 5000 = 5 -> 0.06
    auto halved = AlongX<CSineEffect>(Periodic(10000, 5000, 0, 256));
    EffectBuilder builder;
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).Gain(5000);
    // An effect gain of 5000 halves the waveform term before the offset is added.
    ASSERT_EQ(halved->SetParameters(DIEP_GAIN, builder.Get()), S_OK);
    halved->Start(0, 1);
    Advance(*halved, 192);
    EXPECT_EQ(ForceOf(*halved), (EffectForce{0, 0, 1}));
}

TEST(PeriodicEffect, IterationRestartReseedsThePhase) {
    auto effect = AlongX<CSineEffect>(Periodic(10000, 0, 9000, 1000));
    EffectBuilder builder;
    builder.Cartesian({EffectBuilder::Axis(0)}, {1}).DurationMs(16);
    // Duration 16 ms with two iterations; the initial phase is 64, from the 9000 angle.
    ASSERT_EQ(effect->SetParameters(DIEP_DURATION, builder.Get()), S_OK);
    effect->Start(0, 2);
    Advance(*effect, 8);
    Advance(*effect, 8);
    EXPECT_EQ(effect->GetPhaseAccumulator(), 64u * 65536u + 2u * 134217u);
    // 24 > 16: the second iteration starts from the initial phase, and the
    // same update then advances it by its 8 ms.
    Advance(*effect, 8);
    EXPECT_EQ(effect->GetPhaseAccumulator(), 64u * 65536u + 134217u);
    // Elapsed time restarts at 0 for the new iteration, even though the phase has already moved by
    // the 8 ms.
    EXPECT_EQ(effect->GetElapsed(), 0u);
    EXPECT_EQ(effect->IsPlaying(), 1u);
}

TEST(ConstantEffect, MagnitudeIsShapedByEnvelopeAndGain) {
    auto effect = std::make_unique<CConstantEffect>();
    EffectBuilder builder;
    // Attack from level 0 over 100 ms, halved by the gain; the effect is still playing at 150 ms.
    builder.Cartesian({EffectBuilder::Axis(0)}, {1})
        .Gain(5000)
        .Envelope(0, 100, 0, 0)
        .TypeSpecific(DICONSTANTFORCE{-8000});
    ASSERT_EQ(effect->SetParameters(EffectBuilder::kAllParameters, builder.Get()), S_OK);
    effect->Start(0, 1);
    Advance(*effect, 50); // envelope -4000, gain -2000: -25.4
    EXPECT_EQ(ForceOf(*effect), (EffectForce{-25, 0, 1}));
    // 150 ms in total is past the 100 ms attack, so the full magnitude applies.
    Advance(*effect, 100); // sustain -8000, gain -4000: -50.8
    EXPECT_EQ(ForceOf(*effect), (EffectForce{-51, 0, 1}));
}

TEST(RampEffect, RunsFromStartToEndOverTheDuration) {
    auto effect = std::make_unique<CRampEffect>();
    EffectBuilder builder;
    builder.Cartesian({EffectBuilder::Axis(0)}, {1})
        .DurationMs(1000)
        .TypeSpecific(DIRAMPFORCE{-10000, 10000});
    ASSERT_EQ(effect->SetParameters(EffectBuilder::kAllParameters, builder.Get()), S_OK);
    effect->Start(0, 1);
    struct Case {
        uint32_t step;
        int32_t x;
    };
    // r = -10000 + 20000 * e / 1000; force r * 127 / 10000
    const Case cases[] = {{0, -127}, {250, -64} /* -63.5 */, {250, 0}, {250, 64}, {250, 127}};
    // The steps add up to 0, 250, 500, 750 and 1000 ms, and halves round away from zero: -63.5
    // gives -64 and 63.5 gives 64. At 1000 ms the elapsed time equals the duration, so the ramp
    // still plays and reaches its end value.
    for (const auto& c : cases) {
        Advance(*effect, c.step);
        EXPECT_EQ(ForceOf(*effect).x, c.x) << effect->GetElapsed();
    }
}

TEST(CustomEffect, IsTimedButAddsNoForce) {
    auto effect = std::make_unique<CCustomEffect>();
    EffectBuilder builder;
    static LONG samples[4] = {10000, 10000, 10000, 10000};
    // The sample array has static storage, so the pointer in the block stays valid for the whole
    // test; the block gives one channel, a sample period of 2000 microseconds and four samples.
    builder.Cartesian({EffectBuilder::Axis(0)}, {1})
        .DurationMs(20)
        .TypeSpecific(DICUSTOMFORCE{1, 2000, 4, samples});
    ASSERT_EQ(effect->SetParameters(EffectBuilder::kAllParameters, builder.Get()), S_OK);
    DICUSTOMFORCE held{};
    ASSERT_TRUE(effect->GetCustomForce(held));
    // The sample period is held in milliseconds, so 2000 becomes 2.
    EXPECT_EQ(held.dwSamplePeriod, 2u);
    EXPECT_EQ(held.cSamples, 4u);
    effect->Start(0, 1);
    Advance(*effect, 8);
    EXPECT_EQ(effect->IsPlaying(), 1u);
    // The effect plays (third field 1) but adds no force, though every sample is 10000.
    EXPECT_EQ(ForceOf(*effect), (EffectForce{0, 0, 1}));
    Advance(*effect, 8);
    Advance(*effect, 8);
    // At 24 ms the elapsed time is past the 20 ms duration.
    EXPECT_EQ(effect->IsPlaying(), 0u);
}

TEST(ForceEffects, WithoutTypeSpecificParametersTheyStaySilent) {
    const std::unique_ptr<CSimulatedEffect> effects[] = {
        std::make_unique<CConstantEffect>(), std::make_unique<CRampEffect>(),
        std::make_unique<CSineEffect>(), std::make_unique<CSquareEffect>()};
    for (const auto& effect : effects) {
        EffectBuilder builder;
        // Only the axis and direction are set; there is no type-specific block.
        builder.Cartesian({EffectBuilder::Axis(0)}, {1});
        ASSERT_EQ(effect->SetParameters(EffectBuilder::kAllParameters, builder.Get()), S_OK);
        effect->Start(0, 1);
        Advance(*effect, 8);
        // Each effect plays but produces no force.
        EXPECT_EQ(ForceOf(*effect), (EffectForce{0, 0, 1}));
    }
}

} // namespace
} // namespace ffbtest::legacy
