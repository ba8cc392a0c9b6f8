/*
 * Computes the ramp force on each tick after the base clock advances: linear from start to end
 * over the duration, then envelope, effect gain and the direction split.
 */
#include "legacy_driver/effects/CRampEffect.hpp"

#include "legacy_driver/math/MulDiv.hpp"

#include <algorithm>

uint32_t CRampEffect::Update(const CElapsedTime* elapsed) {
    const uint32_t result = CEffect::Update(elapsed);
    DIRAMPFORCE block{};
    if (!m_playing || m_remainingStartDelay != 0 || !ReadTypeSpecific(block))
        return result;
    const int64_t start = std::clamp<LONG>(block.lStart, -kMagnitudeLimit, kMagnitudeLimit);
    const int64_t end = std::clamp<LONG>(block.lEnd, -kMagnitudeLimit, kMagnitudeLimit);
    const uint32_t duration = m_effect.dwDuration;
    // A ramp without a finite, non-zero duration has no course: it holds its
    // start value.
    int64_t r = start;
    // Example: start -1000, end 1000, duration 2000 and 500 elapsed give -1000 plus 2000·500/2000,
    // so -500.
    if (duration != INFINITE && duration != 0)
        r = start + Kestle::DivideRounded((end - start) * m_elapsed, duration);
    SplitForce(
        Kestle::MulDivBy<DI_FFNOMINALMAX>(ApplyEnvelope(static_cast<int32_t>(r)), EffectGain()));
    return result;
}
