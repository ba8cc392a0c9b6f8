/*
 * The falling ramp indexes the ramp table with the phase reversed from 255 and quartered.
 */
#include "legacy_driver/CSawDownEffect.hpp"

#include "legacy_driver/EffectTables.hpp"

int32_t CSawDownEffect::Waveform() {
    return EffectTables::Ramp((255 - Phase()) / 4);
}
