/*
 * Falling ramp: phase 0 reads Ramp(63), and phase 255 reads Ramp(0).
 */
#include "legacy_driver/effects/periodic/CSawDownEffect.hpp"

#include "legacy_driver/effects/EffectTables.hpp"

int32_t CSawDownEffect::Waveform() {
    return EffectTables::Ramp((255 - Phase()) / 4);
}
