// Descriptions outside DirectInput's ranges, or whose arrays and blocks are
// shorter than they claim, are refused before anything of them is kept.
#include "tests/common/Present.hpp"
#include "tests/vxp_driver/EffectStoreFixture.hpp"
#include "tests/vxp_driver/GuardedBytes.hpp"

#include <functional>
#include <string>

namespace ffbtest::vxp {
namespace {

// name becomes the test's name, describe builds the description from a fresh one, and flags
// defaults to every parameter.
struct RefusalCase {
    std::string name;
    DWORD effect_id;
    std::function<void(EffectDescription&)> describe;
    DWORD flags = kAllParameters;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

// A periodic block with a fixed period of 10000 and the given magnitude, offset and phase.
DIPERIODIC Periodic(DWORD magnitude, LONG offset, DWORD phase) {
    return {magnitude, offset, phase, 10000};
}
// A valid condition: offset 0, both coefficients 5000, both saturations 10000 and dead band 0.
// Each case below breaks one field of it.
DICONDITION Condition() {
    return {0, 5000, 5000, 10000, 10000, 0};
}

// Starts from Condition(), applies the single change and stores the result as the block, so a
// refusal can come only from that change.
template <class F>
std::function<void(EffectDescription&)> WithCondition(F change) {
    return [change](EffectDescription& d) {
        DICONDITION c = Condition();
        change(c);
        d.block(c);
    };
}

// Each case breaks one rule, and the cases with reduced flags show whether a check runs without
// the flag of its field.
std::vector<RefusalCase> RefusalCases() {
    const auto constant = [](EffectDescription& d) { d.block(DICONSTANTFORCE{5000}); };
    return {
        {"CustomForceId", 11, constant},
        {"EffectIdFarAbove", 0xFFFFFFFF, constant},
        {"UnknownStructureSize", EffectId::Constant,
         [&](EffectDescription& d) {
             constant(d);
             // Four bytes short matches neither structure size the store knows.
             d.raw().dwSize = sizeof(DIEFFECT) - 4;
         }},
        {"OldStructureWithStartDelay", EffectId::Constant,
         [&](EffectDescription& d) {
             constant(d);
             // The old structure has no start delay, so it is refused while DIEP_STARTDELAY is
             // among the flags; AnOldStructureIsReadOnlyToItsEnd accepts it without that flag.
             d.raw().dwSize = sizeof(DIEFFECT_DX5);
         }},
        {"ThreeAxes", EffectId::Constant,
         [&](EffectDescription& d) {
             constant(d);
             // Three axes with the default flags, which include DIEP_AXES and DIEP_DIRECTION.
             d.axes(3);
         }},
        {"ThreeAxesWithoutAxisFlags", EffectId::Constant,
         [&](EffectDescription& d) {
             // Three axes are still refused when only the block is named.
             constant(d);
             d.axes(3);
         },
         DIEP_TYPESPECIFICPARAMS},
        {"DirectionWithoutAxes", EffectId::Constant,
         [&](EffectDescription& d) {
             constant(d);
             // A direction is asked for, but there are no axes to give it.
             d.axes(0);
         },
         DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS},
        {"GainAboveRange", EffectId::Constant,
         [&](EffectDescription& d) {
             constant(d);
             // 10001 is one above the gain range.
             d.gain(10001);
         },
         DIEP_GAIN},
        {"GainAboveRangeCheckedWithBlock", EffectId::Constant,
         [&](EffectDescription& d) {
             constant(d);
             // The gain is still checked when only DIEP_TYPESPECIFICPARAMS is set.
             d.gain(10001);
         },
         DIEP_TYPESPECIFICPARAMS},
        {"EnvelopeOfWrongSize", EffectId::Constant,
         [&](EffectDescription& d) {
             constant(d);
             d.envelope(0, 0, 0, 0);
             // get() is called first to attach the envelope, whose size is then made four bytes
             // short.
             d.get()->lpEnvelope->dwSize = sizeof(DIENVELOPE) - 4;
         }},
        {"NoBlock", EffectId::Constant, [](EffectDescription&) {}},
        {"ShortBlock", EffectId::Ramp, [](EffectDescription& d) { d.block(DICONSTANTFORCE{0}); }},
        {"TwoConditions", EffectId::Spring,
         [](EffectDescription& d) {
             const DICONDITION two[2] = {Condition(), Condition()};
             // A block twice the size of one DICONDITION on a one-axis spring.
             d.block(two);
         }},
        {"ConstantAboveRange", EffectId::Constant,
         [](EffectDescription& d) { d.block(DICONSTANTFORCE{10001}); }},
        {"ConstantBelowRange", EffectId::Constant,
         [](EffectDescription& d) { d.block(DICONSTANTFORCE{-10001}); }},
        {"RampEndBelowRange", EffectId::Ramp,
         [](EffectDescription& d) {
             // The ramp's end is one below the range.
             d.block(DIRAMPFORCE{0, -10001});
         }},
        {"RampStartAboveRange", EffectId::Ramp,
         [](EffectDescription& d) {
             // The ramp's start is one above the range.
             d.block(DIRAMPFORCE{10001, 0});
         }},
        {"PeriodicPhaseOfAWholeCycle", EffectId::Square,
         [](EffectDescription& d) { d.block(Periodic(5000, 0, 36000)); }},
        {"ConditionNegativeDeadBand", EffectId::Spring,
         WithCondition([](DICONDITION& c) { c.lDeadBand = -1; })},
        {"ConditionDeadBandAboveRange", EffectId::Damper,
         WithCondition([](DICONDITION& c) { c.lDeadBand = 10001; })},
        {"ConditionOffsetBelowRange", EffectId::Inertia,
         WithCondition([](DICONDITION& c) { c.lOffset = -10001; })},
        {"ConditionCoefficientAboveRange", EffectId::Friction,
         WithCondition([](DICONDITION& c) { c.lPositiveCoefficient = 10001; })},
        {"ConditionNegativeCoefficientBelowRange", EffectId::Friction,
         WithCondition([](DICONDITION& c) { c.lNegativeCoefficient = -10001; })},
        {"ConditionSaturationAboveRange", EffectId::Spring,
         WithCondition([](DICONDITION& c) { c.dwNegativeSaturation = 10001; })},
    };
}

// Runs both tests below once for each refusal case.
class EffectRefusal : public EffectStoreFixture,
                      public ::testing::WithParamInterface<RefusalCase> {};

// changed starts true and handle starts 0 to show that a refused download writes false and leaves
// the handle alone. No record 1 appears and nothing is posted.
TEST_P(EffectRefusal, LeavesTheStoreAsItWas) {
    const RefusalCase& c = GetParam();
    EffectDescription description;
    c.describe(description);
    DWORD handle = 0;
    bool changed = true;
    EXPECT_FALSE(store.download(c.effect_id, &handle, description.get(), c.flags, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(store.find(1).has_value());
    EXPECT_TRUE(messages->take().empty());
}

// A refused download into an existing handle must keep that record's parameters and flags and must
// post nothing.
TEST_P(EffectRefusal, LeavesAStoredEffectAsItWas) {
    EffectDescription good;
    good.block(DICONSTANTFORCE{5000});
    DWORD handle = create(EffectId::Constant, good);
    const auto before = store.find(handle);
    ASSERT_TRUE(before);
    messages->take();

    const RefusalCase& c = GetParam();
    EffectDescription description;
    c.describe(description);
    bool changed = true;
    EXPECT_FALSE(store.download(c.effect_id, &handle, description.get(), c.flags, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(present(store.find(handle), "the effect of the handle")->parameters(),
              before->parameters());
    EXPECT_EQ(present(store.find(handle), "the effect of the handle")->flags(), before->flags());
    EXPECT_TRUE(messages->take().empty());
}

// Names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(OutsideDirectInputsRanges, EffectRefusal,
                         ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return info.param.name; });

class EffectAcceptance : public EffectStoreFixture {};

// Values right at each limit are taken. The magnitude of 12000 is taken too and clamped, so it
// reads back as 10000 / 10000 = 1.0. A phase of 35999 passes, while PeriodicPhaseOfAWholeCycle
// refuses 36000.
TEST_F(EffectAcceptance, TakesTheEdgesOfEveryRange) {
    EffectDescription constant;
    constant.gain(10000).block(DICONSTANTFORCE{-10000});
    EXPECT_NE(create(EffectId::Constant, constant), 0u);

    EffectDescription periodic;
    periodic.block(Periodic(12000, -10000, 35999));
    const DWORD handle = create(EffectId::Sine, periodic);
    EXPECT_FLOAT_EQ(parameters(handle).real(0), 1.0f) << "magnitude above range taken as 10000";

    EffectDescription condition;
    condition.block(DICONDITION{10000, -10000, 10000, 0, 10000, 10000});
    EXPECT_NE(create(EffectId::Spring, condition), 0u);
}

// Refused are a null handle pointer, a null description, and a nonzero handle (7) that the store
// never issued; changed stays false and nothing is posted.
TEST_F(EffectAcceptance, NullArgumentsAndUnknownHandlesAreRefused) {
    EffectDescription description;
    description.block(DICONSTANTFORCE{1});
    bool changed = true;
    EXPECT_FALSE(store.download(0, nullptr, description.get(), kAllParameters, &changed));
    DWORD handle = 0;
    EXPECT_FALSE(store.download(0, &handle, nullptr, kAllParameters, &changed));
    handle = 7;
    EXPECT_FALSE(store.download(0, &handle, description.get(), kAllParameters, &changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(messages->take().empty());
}

// The caller's memory ends where its description says; the next byte faults.
class ShortCallerMemory : public EffectStoreFixture {};

// get() fills the other pointers, then the block is pointed at memory four bytes shorter than a
// DIPERIODIC, so reading a full DIPERIODIC would fault.
TEST_F(ShortCallerMemory, ABlockShorterThanItsTypeIsNotRead) {
    GuardedBytes block(sizeof(DIPERIODIC) - 4);
    block.fill(DIPERIODIC{5000, 0, 0, 1000});
    EffectDescription description;
    description.get();
    description.raw().lpvTypeSpecificParams = block.data();
    description.raw().cbTypeSpecificParams = sizeof(DIPERIODIC) - 4;
    DWORD handle = 0;
    EXPECT_FALSE(
        store.download(EffectId::Sine, &handle, &description.raw(), kAllParameters, nullptr));
}

// cAxes says 3 while both arrays hold only two entries, so reading a third entry would fault.
TEST_F(ShortCallerMemory, DirectionsAndAxesOfTwoAreNotReadAsThree) {
    GuardedBytes axes(2 * sizeof(DWORD));
    GuardedBytes directions(2 * sizeof(LONG));
    EffectDescription description;
    description.block(DICONSTANTFORCE{100}).get();
    description.raw().cAxes = 3;
    description.raw().rgdwAxes = axes.as<DWORD>();
    description.raw().rglDirection = directions.as<LONG>();
    DWORD handle = 0;
    EXPECT_FALSE(
        store.download(EffectId::Constant, &handle, &description.raw(), kAllParameters, nullptr));
}

// The envelope claims, and has, one DWORD less than DIENVELOPE; refusing it by its size keeps the
// last field from being read.
TEST_F(ShortCallerMemory, AnEnvelopeOfAnOlderSizeIsNotRead) {
    GuardedBytes envelope(sizeof(DIENVELOPE) - sizeof(DWORD));
    DIENVELOPE full{sizeof(DIENVELOPE) - sizeof(DWORD), 100, 100, 100, 100};
    envelope.fill(full);
    EffectDescription description;
    description.block(DICONSTANTFORCE{100}).get();
    description.raw().lpEnvelope = envelope.as<DIENVELOPE>();
    DWORD handle = 0;
    EXPECT_FALSE(
        store.download(EffectId::Constant, &handle, &description.raw(), kAllParameters, nullptr));
}

// The description is copied into memory just the size of the old structure. With DIEP_STARTDELAY
// left out of the flags it is accepted, and -3000 reads back as -0.3.
TEST_F(ShortCallerMemory, AnOldStructureIsReadOnlyToItsEnd) {
    GuardedBytes effect(sizeof(DIEFFECT_DX5));
    EffectDescription description;
    description.block(DICONSTANTFORCE{-3000}).get();
    description.raw().dwSize = sizeof(DIEFFECT_DX5);
    effect.fill(description.raw());
    DWORD handle = 0;
    ASSERT_TRUE(store.download(EffectId::Constant, &handle, effect.as<DIEFFECT>(),
                               kAllParameters & ~DIEP_STARTDELAY, nullptr));
    EXPECT_FLOAT_EQ(parameters(handle).real(0), -0.3f);
}

} // namespace
} // namespace ffbtest::vxp
