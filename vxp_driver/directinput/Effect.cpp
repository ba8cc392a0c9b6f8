/*
 * Keeps one effect's merged DirectInput description in storage the record owns, and hands it out
 * with pointers into that storage.
 */
#include "vxp_driver/directinput/Effect.hpp"

#include <algorithm>
#include <cstring>

namespace Norv::DirectInput {

Effect::Effect(std::uint32_t handle) : handle_(handle) {
    // The size fields are set once here. merge copies an envelope whole, so the caller's envelope
    // size then replaces this one.
    description_.dwSize = sizeof(DIEFFECT);
    envelope_.dwSize = sizeof(DIENVELOPE);
}

bool Effect::set_parameters(const EffectParameters& parameters) {
    // The defaulted comparison checks every field and every word bit for bit, so rewriting a float
    // with the same bits counts as unchanged.
    const bool changed = !(parameters == parameters_);
    parameters_ = parameters;
    return changed;
}

DIEFFECT Effect::description() const {
    DIEFFECT result = description_;
    // The copy's pointers are aimed at this record's arrays, never at the buffers of the download
    // it came from.
    result.rgdwAxes = const_cast<DWORD*>(axes_.data());
    result.rglDirection = const_cast<LONG*>(directions_.data());
    result.lpEnvelope = const_cast<DIENVELOPE*>(&envelope_);
    result.lpvTypeSpecificParams = const_cast<std::uint8_t*>(type_specific_.data());
    return result;
}

void Effect::merge(const DIEFFECT* effect, DWORD flags) {
    if (effect == nullptr) {
        return;
    }
    // Flags accumulate, so a later download that names fewer parts still has the earlier parts
    // converted.
    flags_ |= flags;
    // More axes than MaxAxes are cut to MaxAxes, which keeps the copies below in bounds.
    const DWORD axes = std::min(effect->cAxes, MaxAxes);
    if (flags & DIEP_DURATION) {
        description_.dwDuration = effect->dwDuration;
    }
    if (flags & DIEP_SAMPLEPERIOD) {
        description_.dwSamplePeriod = effect->dwSamplePeriod;
    }
    if (flags & DIEP_GAIN) {
        description_.dwGain = effect->dwGain;
    }
    if (flags & DIEP_TRIGGERBUTTON) {
        description_.dwTriggerButton = effect->dwTriggerButton;
    }
    if (flags & DIEP_TRIGGERREPEATINTERVAL) {
        description_.dwTriggerRepeatInterval = effect->dwTriggerRepeatInterval;
    }
    if (flags & DIEP_AXES) {
        description_.cAxes = axes;
        // A null array keeps the values stored before, while the axis count still changes.
        if (effect->rgdwAxes != nullptr) {
            std::copy_n(effect->rgdwAxes, axes, axes_.begin());
        }
    }
    if (flags & DIEP_DIRECTION) {
        description_.cAxes = axes;
        if (effect->rglDirection != nullptr) {
            std::copy_n(effect->rglDirection, axes, directions_.begin());
        }
    }
    if ((flags & DIEP_ENVELOPE) && effect->lpEnvelope != nullptr) {
        envelope_ = *effect->lpEnvelope;
    }
    if ((flags & DIEP_TYPESPECIFICPARAMS) && effect->lpvTypeSpecificParams != nullptr &&
        effect->cbTypeSpecificParams <= MaxTypeSpecificBytes) {
        std::memcpy(type_specific_.data(), effect->lpvTypeSpecificParams,
                    effect->cbTypeSpecificParams);
        description_.cbTypeSpecificParams = effect->cbTypeSpecificParams;
    }
    if (flags & DIEP_STARTDELAY) {
        description_.dwStartDelay = effect->dwStartDelay;
    }
}

} // namespace Norv::DirectInput
