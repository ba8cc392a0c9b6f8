/*
 * Rising ramp: accumulator bits 18 to 23 give the phase in 64ths (0..63), and that indexes Ramp.
 */
#include "legacy_driver/effects/periodic/CSawUpEffect.hpp"

#include "legacy_driver/effects/EffectTables.hpp"

int32_t CSawUpEffect::Waveform() {
    return EffectTables::Ramp((m_phaseAccumulator >> 18) & 63);
}
