/*
 * Turns a playing constant-force effect into force on each update. It clamps the magnitude,
 * applies the envelope, scales by the effect gain, and hands the result to SplitForce.
 */
#include "legacy_driver/effects/CConstantEffect.hpp"

#include "legacy_driver/math/MulDiv.hpp"

#include <algorithm>

uint32_t CConstantEffect::Update(const CElapsedTime* elapsed) {
    const uint32_t result = CEffect::Update(elapsed);
    DICONSTANTFORCE block{};
    // Nothing is split while stopped, while the start delay lasts, or when no DICONSTANTFORCE
    // block can be read; the base timing still ran.
    if (!m_playing || m_remainingStartDelay != 0 || !ReadTypeSpecific(block))
        return result;
    const int32_t magnitude = std::clamp<LONG>(block.lMagnitude, -kMagnitudeLimit, kMagnitudeLimit);
    SplitForce(Kestle::MulDivBy<DI_FFNOMINALMAX>(ApplyEnvelope(magnitude), EffectGain()));
    return result;
}
