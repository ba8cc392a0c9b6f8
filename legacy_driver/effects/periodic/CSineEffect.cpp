/*
 * Sine value read from the Qsin table at the phase in 256ths (0..255).
 */
#include "legacy_driver/effects/periodic/CSineEffect.hpp"

#include "legacy_driver/effects/EffectTables.hpp"

int32_t CSineEffect::Waveform() {
    return EffectTables::Qsin(Phase());
}
