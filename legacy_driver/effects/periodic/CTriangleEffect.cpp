/*
 * Triangle built from four quarters of the ramp, rising, falling, then negated: phase 100 gives
 * Ramp(27), and phase 200 gives -Ramp(55).
 */
#include "legacy_driver/effects/periodic/CTriangleEffect.hpp"

#include "legacy_driver/effects/EffectTables.hpp"

int32_t CTriangleEffect::Waveform() {
    const uint32_t p = Phase();
    if (p < 64)
        return EffectTables::Ramp(p);
    if (p < 128)
        return EffectTables::Ramp(127 - p);
    if (p < 192)
        return -EffectTables::Ramp(p - 128);
    return -EffectTables::Ramp(255 - p);
}
