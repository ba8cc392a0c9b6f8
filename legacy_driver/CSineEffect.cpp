/*
 * The sine sample is EffectTables::Qsin of the current phase.
 */
#include "legacy_driver/CSineEffect.hpp"

#include "legacy_driver/EffectTables.hpp"

int32_t CSineEffect::Waveform() {
    return EffectTables::Qsin(Phase());
}
