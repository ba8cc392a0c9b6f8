// DirectInput effect descriptions and the parameter blocks the wheel is sent,
// worked out by hand from DirectInput's units: levels per 10000, times in
// microseconds, phase in hundredths of a degree.
#include "tests/vxp_driver/EffectStoreFixture.hpp"

#include <functional>
#include <string>
#include <vector>

namespace ffbtest::vxp {
namespace {

using Norv::DirectInput::EffectParameters;

// One expected parameter word: a level (float) or a count of milliseconds.
struct Word {
    // Tells the test which field to check: real with EXPECT_FLOAT_EQ, whole with exact equality,
    // or neither.
    enum class As { Real, Whole, Untouched } as;
    float real = 0.0f;
    std::uint32_t whole = 0;
};
Word R(float value) {
    return {Word::As::Real, value, 0};
}
Word U(std::uint32_t value) {
    return {Word::As::Whole, 0.0f, value};
}
// A word that must stay raw 0 because the effect type does not use it.
const Word _{Word::As::Untouched};

struct ConversionCase {
    std::string name;
    DWORD effect_id;
    std::function<void(EffectDescription&)> describe;
    // The DIEP mask passed with the download. Parts of the description left out of this mask
    // should have no effect on the block.
    DWORD flags;
    // Expected block type; each effect id has its own type, as the tables below show.
    std::int32_t type;
    std::uint32_t duration_ms;
    std::uint32_t start_delay_ms;
    // The expected words p0 to p7, in the order the block stores them.
    std::array<Word, 8> words;
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.name;
}

DICONSTANTFORCE Constant(LONG magnitude) {
    return {magnitude};
}
DIRAMPFORCE Ramp(LONG start, LONG end) {
    return {start, end};
}
DIPERIODIC Periodic(DWORD magnitude, LONG offset, DWORD phase, DWORD period_us) {
    return {magnitude, offset, phase, period_us};
}
// Offset, positive and negative coefficient, positive and negative
// saturation, dead band: DICONDITION's order.
DICONDITION Condition(LONG offset, LONG positive, LONG negative, DWORD positive_saturation,
                      DWORD negative_saturation, LONG dead_band) {
    // Aggregate initialisation in field order, so the arguments must follow DICONDITION's member
    // order.
    return {offset, positive, negative, positive_saturation, negative_saturation, dead_band};
}

// Five periodic wave forms with one description: magnitude 8000 at gain
// 5000 is 0.4; offset -2000 is -0.2; period 50 ms; phase 35999 is a whole
// cycle; the envelope levels are scaled by the gain too.
std::vector<ConversionCase> PeriodicCases() {
    struct Wave {
        const char* name;
        DWORD id;
        std::int32_t type;
    };
    // Wave form names, DirectInput ids and the block types the wheel is expected to get.
    const Wave waves[] = {{"Square", EffectId::Square, 2},
                          {"Sine", EffectId::Sine, 1},
                          {"Triangle", EffectId::Triangle, 3},
                          {"SawtoothUp", EffectId::SawtoothUp, 4},
                          {"SawtoothDown", EffectId::SawtoothDown, 5}};
    std::vector<ConversionCase> cases;
    for (const Wave& wave : waves) {
        // Every wave form gets the same numbers. The duration of 2500000 µs gives 2500 ms, and the
        // 1500 µs start delay truncates to 1 ms. The envelope's 10000 and 5000 levels, times the
        // gain, become 0.5 and 0.25; its 1000000 µs time is 1000 ms, and its INFINITE time is 0.
        cases.push_back({wave.name,
                         wave.id,
                         [](EffectDescription& d) {
                             d.gain(5000)
                                 .duration_us(2500000)
                                 .start_delay_us(1500)
                                 .block(Periodic(8000, -2000, 35999, 50000))
                                 .envelope(10000, 1000000, 5000, INFINITE);
                         },
                         kAllParameters,
                         wave.type,
                         2500,
                         1,
                         {R(0.4f), R(-0.2f), U(50), R(1.0f), R(0.5f), U(1000), R(0.25f), U(0)}});
    }
    return cases;
}

// Four conditions with one description at gain 5000: only the coefficients
// are scaled by the gain; saturations, dead band and offset are not.
std::vector<ConversionCase> ConditionCases() {
    struct Kind {
        const char* name;
        DWORD id;
        std::int32_t type;
    };
    // Condition kinds with their expected types: Spring 6, Damper 7, Friction 8, Inertia 9.
    const Kind kinds[] = {{"Spring", EffectId::Spring, 6},
                          {"Damper", EffectId::Damper, 7},
                          {"Inertia", EffectId::Inertia, 9},
                          {"Friction", EffectId::Friction, 8}};
    std::vector<ConversionCase> cases;
    for (const Kind& kind : kinds) {
        // Word by word, the block holds: negative saturation 8000 as 0.8; negative coefficient
        // -4000 times 0.5 as -0.2; dead band 500 as 0.05; offset 1000 as 0.1; positive coefficient
        // 5000 times 0.5 as 0.25; positive saturation 9000 as 0.9. The -1 direction changes no
        // sign.
        cases.push_back({kind.name,
                         kind.id,
                         [](EffectDescription& d) {
                             d.gain(5000).direction(-1).block(
                                 Condition(1000, 5000, -4000, 9000, 8000, 500));
                         },
                         kAllParameters,
                         kind.type,
                         0,
                         0,
                         {R(0.8f), R(-0.2f), R(0.05f), R(0.1f), R(0.25f), R(0.9f), _, _}});
    }
    return cases;
}

std::vector<ConversionCase> AllCases() {
    // Constant words are magnitude, envelope level, envelope time, level, time. For example, -5000
    // at gain 5000 gives -0.25, and direction -1 turns it into 0.25. Without DIEP_GAIN the gain is
    // ignored, so 7500 gives 0.75.
    std::vector<ConversionCase> cases = {
        {"ConstantScaledByGain",
         EffectId::Constant,
         [](EffectDescription& d) { d.gain(5000).block(Constant(-5000)); },
         DIEP_GAIN | DIEP_TYPESPECIFICPARAMS,
         0,
         0,
         0,
         {R(-0.25f), _, _, _, _, _, _, _}},
        {"ConstantTurnedByNegativeDirection",
         EffectId::Constant,
         [](EffectDescription& d) { d.gain(5000).direction(-1).block(Constant(-5000)); },
         DIEP_GAIN | DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS,
         0,
         0,
         0,
         {R(0.25f), _, _, _, _, _, _, _}},
        {"ConstantWithoutGainFlagIsUnscaled",
         EffectId::Constant,
         [](EffectDescription& d) { d.gain(5000).block(Constant(7500)); },
         DIEP_TYPESPECIFICPARAMS,
         0,
         0,
         0,
         {R(0.75f), _, _, _, _, _, _, _}},
        // The constant force's envelope levels ignore the gain.
        {"ConstantEnvelope",
         EffectId::Constant,
         [](EffectDescription& d) {
             // The magnitude is scaled (10000 becomes 0.5), but the envelope levels 2500 and 5000
             // stay 0.25 and 0.5. Its times of 100000 and 2000000 µs become 100 and 2000 ms.
             d.gain(5000).block(Constant(10000)).envelope(2500, 100000, 5000, 2000000);
         },
         kAllParameters,
         0,
         0,
         0,
         {R(0.5f), R(0.25f), U(100), R(0.5f), U(2000), _, _, _}},
        {"ConstantNullEnvelopeIsZero",
         EffectId::Constant,
         [](EffectDescription& d) { d.block(Constant(10000)); },
         kAllParameters,
         0,
         0,
         0,
         {R(1.0f), R(0.0f), U(0), R(0.0f), U(0), _, _, _}},
        {"ConstantTimes",
         EffectId::Constant,
         [](EffectDescription& d) {
             // An INFINITE duration gives 0 ms and 999 µs truncates to 0 ms; a magnitude of 1
             // gives 0.0001.
             d.duration_us(INFINITE).start_delay_us(999).block(Constant(1));
         },
         kAllParameters,
         0,
         0,
         0,
         {R(0.0001f), R(0.0f), U(0), R(0.0f), U(0), _, _, _}},
        // A ramp ignores the direction and the envelope.
        {"Ramp",
         EffectId::Ramp,
         [](EffectDescription& d) {
             // -10000 and 5000 at gain 5000 give -0.5 and 0.25. The duration of 1999 µs truncates
             // to 1 ms. The envelope words p2 to p5 stay 0, and the direction changes no sign.
             d.gain(5000)
                 .direction(-1)
                 .duration_us(1999)
                 .block(Ramp(-10000, 5000))
                 .envelope(10000, 1000, 10000, 1000);
         },
         kAllParameters,
         10,
         1,
         0,
         {R(-0.5f), R(0.25f), U(0), U(0), U(0), U(0), _, _}},
        // A periodic effect turns its offset, not its magnitude; a magnitude
        // above the range is the full magnitude; an INFINITE period is 0.
        {"PeriodicTurnedByNegativeDirection",
         EffectId::Sine,
         [](EffectDescription& d) { d.direction(-9000).block(Periodic(12000, 3000, 0, INFINITE)); },
         DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS,
         1,
         0,
         0,
         {R(1.0f), R(-0.3f), U(0), R(0.0f), _, _, _, _}},
        {"PeriodicPositiveDirectionKeepsOffset",
         EffectId::Sine,
         [](EffectDescription& d) { d.direction(9000).block(Periodic(5000, 3000, 0, 1000)); },
         DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS,
         1,
         0,
         0,
         {R(0.5f), R(0.3f), U(1), R(0.0f), _, _, _, _}},
        // Applications send periodic offsets and envelope levels beyond
        // DirectInput's range; they are taken as the full level, before the
        // gain scales them and the direction turns them.
        {"PeriodicOffsetAboveRangeIsFull",
         EffectId::Triangle,
         [](EffectDescription& d) { d.block(Periodic(5000, 10001, 0, 1000)); },
         DIEP_TYPESPECIFICPARAMS,
         3,
         0,
         0,
         {R(0.5f), R(1.0f), U(1), R(0.0f), _, _, _, _}},
        {"PeriodicOffsetFarBelowRangeIsFull",
         EffectId::Square,
         [](EffectDescription& d) { d.block(Periodic(5000, -25000, 0, 1000)); },
         DIEP_TYPESPECIFICPARAMS,
         2,
         0,
         0,
         {R(0.5f), R(-1.0f), U(1), R(0.0f), _, _, _, _}},
        {"PeriodicOffsetAboveRangeTurnedByDirection",
         EffectId::Sine,
         [](EffectDescription& d) { d.direction(-1).block(Periodic(5000, 20000, 0, 1000)); },
         DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS,
         1,
         0,
         0,
         {R(0.5f), R(-1.0f), U(1), R(0.0f), _, _, _, _}},
        {"PeriodicEnvelopeLevelsAboveRangeAreFullBeforeTheGain",
         EffectId::Sine,
         [](EffectDescription& d) {
             // Both envelope levels, 10001 and 30000, are first taken as 1.0 and then halved by
             // the gain to 0.5. Their times of 2000 and 3000 µs become 2 and 3 ms.
             d.gain(5000).block(Periodic(10000, 0, 0, 1000)).envelope(10001, 2000, 30000, 3000);
         },
         DIEP_GAIN | DIEP_ENVELOPE | DIEP_TYPESPECIFICPARAMS,
         1,
         0,
         0,
         {R(0.5f), R(0.0f), U(1), R(0.0f), R(0.5f), U(2), R(0.5f), U(3)}},
        {"ConstantEnvelopeLevelsAboveRangeAreFull",
         EffectId::Constant,
         [](EffectDescription& d) {
             // 0xFFFFFFFF and 10001 both give a full level of 1.0; the 1000 µs times give 1 ms.
             d.block(Constant(10000)).envelope(0xFFFFFFFF, 1000, 10001, 1000);
         },
         DIEP_ENVELOPE | DIEP_TYPESPECIFICPARAMS,
         0,
         0,
         0,
         {R(1.0f), R(1.0f), U(1), R(1.0f), U(1), _, _, _}},
    };
    // The generated cases are appended after the hand-written ones. Every name has to stay unique,
    // because names become test names.
    for (auto& c : PeriodicCases()) {
        cases.push_back(std::move(c));
    }
    for (auto& c : ConditionCases()) {
        cases.push_back(std::move(c));
    }
    return cases;
}

class EffectConversion : public EffectStoreFixture,
                         public ::testing::WithParamInterface<ConversionCase> {};

// create downloads the description under c.flags, and parameters reads back the block the wheel
// would be sent for that handle.
TEST_P(EffectConversion, GivesTheBlockWorkedOutByHand) {
    const ConversionCase& c = GetParam();
    EffectDescription description;
    c.describe(description);
    const DWORD handle = create(c.effect_id, description, c.flags);
    const EffectParameters block = parameters(handle);

    EXPECT_EQ(block.type, c.type);
    // The reserved field is expected to be 0 for every effect type.
    EXPECT_EQ(block.reserved, 0u);
    EXPECT_EQ(block.duration_ms, c.duration_ms);
    EXPECT_EQ(block.start_delay_ms, c.start_delay_ms);
    for (std::size_t i = 0; i < c.words.size(); ++i) {
        // Adds the word's index to any failure message, so a mismatch reads as p3 instead of just
        // a loop pass.
        SCOPED_TRACE("p" + std::to_string(i));
        switch (c.words[i].as) {
        case Word::As::Real:
            // EXPECT_FLOAT_EQ allows a difference of up to 4 ULPs, so exact decimal values such as
            // 0.4 can be compared.
            EXPECT_FLOAT_EQ(block.real(i), c.words[i].real);
            break;
        case Word::As::Whole:
            EXPECT_EQ(block.whole(i), c.words[i].whole);
            break;
        case Word::As::Untouched:
            EXPECT_EQ(block.whole(i), 0u) << "a word the type does not use stays 0";
            break;
        }
    }
}

// Names every instance after its case, for example
// EveryEffectType/EffectConversion.GivesTheBlockWorkedOutByHand/Ramp.
INSTANTIATE_TEST_SUITE_P(EveryEffectType, EffectConversion, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return info.param.name; });

// A later download names only what changed; the effect is converted again
// from everything downloaded so far.
class EffectUpdate : public EffectStoreFixture {};

// The first download stores magnitude 8000 at gain 10000, which gives 0.8.
TEST_F(EffectUpdate, GainAloneRescalesTheStoredMagnitude) {
    EffectDescription first;
    first.gain(10000).block(Constant(8000));
    DWORD handle = create(EffectId::Constant, first);
    ASSERT_FLOAT_EQ(parameters(handle).real(0), 0.8f);

    EffectDescription gain_only; // no type-specific block at all
    gain_only.gain(2500);
    bool changed = false;
    // Only DIEP_GAIN is sent, so the stored 8000 is scaled again: 8000/10000 × 2500/10000 = 0.2.
    // changed reports that the block differs.
    ASSERT_TRUE(store.download(EffectId::Constant, &handle, gain_only.get(), DIEP_GAIN, &changed));
    EXPECT_TRUE(changed);
    EXPECT_FLOAT_EQ(parameters(handle).real(0), 0.2f);
}

// The stored gain of 5000 halves the magnitude 10000 to 0.5, and the 20000 µs period is 20 ms.
TEST_F(EffectUpdate, EnvelopeAloneKeepsTheMagnitude) {
    EffectDescription first;
    first.gain(5000).block(Periodic(10000, 0, 0, 20000));
    DWORD handle = create(EffectId::Sine, first);

    EffectDescription envelope_only;
    envelope_only.envelope(10000, 3000000, 0, 0);
    // An envelope-only download: the magnitude and period stay as stored. The 10000 level becomes
    // 0.5 under the stored gain, and 3000000 µs becomes 3000 ms.
    ASSERT_TRUE(
        store.download(EffectId::Sine, &handle, envelope_only.get(), DIEP_ENVELOPE, nullptr));
    const EffectParameters block = parameters(handle);
    EXPECT_FLOAT_EQ(block.real(0), 0.5f);
    EXPECT_EQ(block.whole(2), 20u);
    EXPECT_FLOAT_EQ(block.real(4), 0.5f) << "attack level scaled by the stored gain";
    EXPECT_EQ(block.whole(5), 3000u);
}

// The same -1 direction is downloaded three times. If the negation were applied to the already
// turned value, the result would alternate between 0.4 and -0.4. Instead it stays -0.4, and
// changed stays false.
TEST_F(EffectUpdate, RepeatedNegativeDirectionDoesNotFlipBackAndForth) {
    EffectDescription description;
    description.direction(-1).block(Constant(4000));
    DWORD handle = create(EffectId::Constant, description);
    for (int i = 0; i < 3; ++i) {
        bool changed = true;
        ASSERT_TRUE(store.download(EffectId::Constant, &handle, description.get(), DIEP_DIRECTION,
                                   &changed));
        EXPECT_FALSE(changed);
        EXPECT_FLOAT_EQ(parameters(handle).real(0), -0.4f);
    }
}

} // namespace
} // namespace ffbtest::vxp
