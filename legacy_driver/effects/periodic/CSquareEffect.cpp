/*
 * The sign flips at half period: an accumulator of 0x7FFFFF masks to 0x7F0000, below 0x800000, so
 * it gives +1024.
 */
#include "legacy_driver/effects/periodic/CSquareEffect.hpp"

#include "legacy_driver/effects/EffectTables.hpp"

int32_t CSquareEffect::Waveform() {
    return (m_phaseAccumulator & 0xFFFF0000u) < 0x800000u ? 1024 : -1024;
}
