/*
 * Checks a DirectInput effect description, field by field, against the ranges and sizes the store
 * later reads. accept looks at the header only for the parts the flags name, and hands the
 * type-specific block to accept_block. accept_block picks the block's layout from the kind of
 * effect_id and checks its levels. Both return false on the first failing check and change
 * nothing.
 */
#include "vxp_driver/directinput/EffectValidator.hpp"

#include "vxp_driver/directinput/Effect.hpp"
#include "vxp_driver/directinput/EffectKind.hpp"
#include "vxp_driver/directinput/TypeSpecificBlock.hpp"

namespace Norv::DirectInput {
namespace {

// Full level in DirectInput's units: signed levels run from -10000 to 10000, unsigned ones from 0
// to 10000.
constexpr LONG kMaxLevel = 10000;

bool signed_level(LONG value) {
    return value >= -kMaxLevel && value <= kMaxLevel;
}
bool unsigned_level(DWORD value) {
    return value <= static_cast<DWORD>(kMaxLevel);
}

} // namespace

bool EffectValidator::accept(DWORD effect_id, const DIEFFECT* effect, DWORD flags) {
    // An effect id that EffectKind does not know is refused before any field is read.
    if (effect == nullptr || !EffectKind::of(effect_id)) {
        return false;
    }
    // The DirectX 5 layout ends before dwStartDelay.
    if (effect->dwSize != sizeof(DIEFFECT) && effect->dwSize != sizeof(DIEFFECT_DX5)) {
        return false;
    }
    // A start delay can only be read from the full layout, so a DX5-sized description that asks
    // for one is refused.
    if ((flags & DIEP_STARTDELAY) && effect->dwSize != sizeof(DIEFFECT)) {
        return false;
    }
    // More axes than Effect::MaxAxes are refused; zero axes pass this check.
    if (effect->cAxes > Effect::MaxAxes) {
        return false;
    }
    if ((flags & DIEP_GAIN) && !unsigned_level(effect->dwGain)) {
        return false;
    }
    if (flags & DIEP_DIRECTION) {
        // The first direction is read: there has to be one.
        if (effect->rglDirection == nullptr || effect->cAxes == 0) {
            return false;
        }
    }
    // Envelope levels beyond the range are taken as the full level; only an
    // envelope of another size cannot be read.
    if ((flags & DIEP_ENVELOPE) && effect->lpEnvelope != nullptr &&
        effect->lpEnvelope->dwSize != sizeof(DIENVELOPE)) {
        return false;
    }
    if (flags & DIEP_TYPESPECIFICPARAMS) {
        if (!accept_block(effect_id, *effect) || !unsigned_level(effect->dwGain)) {
            return false;
        }
    }
    return true;
}

bool EffectValidator::accept_block(DWORD effect_id, const DIEFFECT& effect) {
    const auto kind = EffectKind::of(effect_id);
    // The block size must equal the kind's size exactly, so a larger block is refused as well as a
    // smaller one.
    if (!kind || effect.lpvTypeSpecificParams == nullptr ||
        effect.cbTypeSpecificParams != kind->block_size) {
        return false;
    }
    switch (kind->family) {
    case EffectKind::Family::Constant: {
        const auto constant = read_block<DICONSTANTFORCE>(effect);
        return constant && signed_level(constant->lMagnitude);
    }
    case EffectKind::Family::Ramp: {
        const auto ramp = read_block<DIRAMPFORCE>(effect);
        return ramp && signed_level(ramp->lStart) && signed_level(ramp->lEnd);
    }
    case EffectKind::Family::Periodic: {
        // A magnitude or offset beyond the range is taken as the full level.
        const auto periodic = read_block<DIPERIODIC>(effect);
        // Phase is in hundredths of a degree, so 35999 is the last value below a full turn.
        return periodic && periodic->dwPhase <= 35999;
    }
    case EffectKind::Family::Condition: {
        const auto condition = read_block<DICONDITION>(effect);
        // The dead band is checked as a level from 0 to 10000; a negative one such as -1 is
        // refused.
        return condition && signed_level(condition->lOffset) &&
               signed_level(condition->lPositiveCoefficient) &&
               signed_level(condition->lNegativeCoefficient) &&
               unsigned_level(condition->dwPositiveSaturation) &&
               unsigned_level(condition->dwNegativeSaturation) && condition->lDeadBand >= 0 &&
               condition->lDeadBand <= kMaxLevel;
    }
    }
    // Reached for a family that none of the cases names.
    return false;
}

} // namespace Norv::DirectInput
