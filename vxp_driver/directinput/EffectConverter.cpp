/*
 * Converts DirectInput effect descriptions into the wheel's parameter words. Levels in
 * -10000..10000 become floats in -1..1, and microsecond times become milliseconds, with INFINITE
 * becoming 0. The effect's own gain multiplies most levels. Each family writes its words at the
 * indices from EffectParameters.hpp, and only when the flags name the type-specific block or the
 * envelope.
 */
#include "vxp_driver/directinput/EffectConverter.hpp"

#include "vxp_driver/directinput/TypeSpecificBlock.hpp"

#include <algorithm>

namespace Norv::DirectInput {
namespace {

// 10000 is DirectInput's full level, so 5000 becomes 0.5.
constexpr float kLevelScale = 10000.0f;
constexpr LONG kMaxLevel = 10000;

// Levels beyond DirectInput's range, which applications do send, are taken as
// the full level.
LONG full_at_most(LONG value) {
    return std::clamp(value, -kMaxLevel, kMaxLevel);
}
DWORD full_at_most(DWORD value) {
    return std::min<DWORD>(value, kMaxLevel);
}

float level(LONG value) {
    return static_cast<float>(value) / kLevelScale;
}
float level(DWORD value) {
    return static_cast<float>(value) / kLevelScale;
}

// Integer division truncates: 1500999 microseconds give 1500 milliseconds.
std::uint32_t milliseconds(DWORD microseconds) {
    return microseconds / 1000;
}
std::uint32_t milliseconds_or_unlimited(DWORD microseconds) {
    // INFINITE maps to 0, which the block reads as unlimited.
    return microseconds == INFINITE ? 0 : microseconds / 1000;
}

// The block is converted only when the flags name it.
template <class T>
std::optional<T> given_block(const DIEFFECT& effect, DWORD flags) {
    // Without the flag the family's words keep whatever values they held before.
    return (flags & DIEP_TYPESPECIFICPARAMS) ? read_block<T>(effect) : std::nullopt;
}

} // namespace

void EffectConverter::convert(const EffectKind& kind, const DIEFFECT& effect, DWORD flags,
                              EffectParameters& block) {
    // Without DIEP_GAIN the levels pass unscaled. With a dwGain of 8000 and a constant magnitude
    // of 5000, the word becomes 0.5 × 0.8 = 0.4.
    const float gain = (flags & DIEP_GAIN) ? level(effect.dwGain) : 1.0f;
    block.type = kind.internal_type;
    block.reserved = 0;
    if (flags & DIEP_STARTDELAY) {
        block.start_delay_ms = milliseconds(effect.dwStartDelay);
    }
    if (flags & DIEP_DURATION) {
        block.duration_ms = milliseconds_or_unlimited(effect.dwDuration);
    }
    // A negative first direction points the force the other way. Only a
    // value converted now is turned, so a repeated download is stable.
    const bool reversed =
        (flags & DIEP_DIRECTION) && effect.rglDirection != nullptr && effect.rglDirection[0] < 0;
    switch (kind.family) {
    case EffectKind::Family::Constant:
        if (const auto constant = given_block<DICONSTANTFORCE>(effect, flags)) {
            const float magnitude = level(constant->lMagnitude) * gain;
            block.set_real(ConstantWord::Magnitude, reversed ? -magnitude : magnitude);
        }
        // The constant force's envelope levels are not scaled by the gain.
        if (flags & DIEP_ENVELOPE) {
            convert_envelope(effect, 1.0f, block, ConstantWord::Envelope);
        }
        break;
    case EffectKind::Family::Ramp:
        if (const auto ramp = given_block<DIRAMPFORCE>(effect, flags)) {
            block.set_real(RampWord::Start, level(ramp->lStart) * gain);
            block.set_real(RampWord::End, level(ramp->lEnd) * gain);
        }
        break;
    case EffectKind::Family::Periodic:
        if (const auto periodic = given_block<DIPERIODIC>(effect, flags)) {
            // Offset and magnitude are clamped first, so a magnitude of 12000 counts as 10000,
            // which is 1.0 before the gain.
            const float offset = level(full_at_most(periodic->lOffset));
            block.set_real(PeriodicWord::Magnitude,
                           level(full_at_most(periodic->dwMagnitude)) * gain);
            block.set_real(PeriodicWord::Offset, reversed ? -offset : offset);
            block.set_whole(PeriodicWord::Period, milliseconds_or_unlimited(periodic->dwPeriod));
            // Phase runs from 0 to 35999 hundredths of a degree and maps onto 0..1; 18000 gives
            // about 0.5.
            block.set_real(PeriodicWord::Phase, static_cast<float>(periodic->dwPhase) / 35999.0f);
        }
        if (flags & DIEP_ENVELOPE) {
            convert_envelope(effect, gain, block, PeriodicWord::Envelope);
        }
        break;
    case EffectKind::Family::Condition:
        if (const auto condition = given_block<DICONDITION>(effect, flags)) {
            // Saturations, dead band and offset are left unscaled; only the two coefficients take
            // the gain. For example, a coefficient of 6000 at gain 5000 gives 0.3.
            block.set_real(ConditionWord::NegativeSaturation,
                           level(condition->dwNegativeSaturation));
            block.set_real(ConditionWord::NegativeCoefficient,
                           level(condition->lNegativeCoefficient) * gain);
            block.set_real(ConditionWord::DeadBand, level(condition->lDeadBand));
            block.set_real(ConditionWord::Offset, level(condition->lOffset));
            block.set_real(ConditionWord::PositiveCoefficient,
                           level(condition->lPositiveCoefficient) * gain);
            block.set_real(ConditionWord::PositiveSaturation,
                           level(condition->dwPositiveSaturation));
        }
        break;
    }
}

// All four words 0 without an envelope.
void EffectConverter::convert_envelope(const DIEFFECT& effect, float gain, EffectParameters& block,
                                       const EnvelopeWords& words) {
    // The zeroed default stands in when there is no envelope, so a null pointer is never read.
    DIENVELOPE envelope{};
    if (effect.lpEnvelope != nullptr) {
        envelope = *effect.lpEnvelope;
    }
    // Levels are clamped before the gain is applied: an attack level of 15000 at gain 5000 gives
    // 0.5.
    block.set_real(words.attack_level, level(full_at_most(envelope.dwAttackLevel)) * gain);
    // Times follow the same INFINITE-as-0 rule as the duration.
    block.set_whole(words.attack_time, milliseconds_or_unlimited(envelope.dwAttackTime));
    block.set_real(words.fade_level, level(full_at_most(envelope.dwFadeLevel)) * gain);
    block.set_whole(words.fade_time, milliseconds_or_unlimited(envelope.dwFadeTime));
}

} // namespace Norv::DirectInput
