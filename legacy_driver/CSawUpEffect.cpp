/*
 * The rising ramp indexes the ramp table with accumulator bits 18 to 23.
 */
#include "legacy_driver/CSawUpEffect.hpp"

#include "legacy_driver/EffectTables.hpp"

int32_t CSawUpEffect::Waveform() {
    return EffectTables::Ramp((m_phaseAccumulator >> 18) & 63);
}
