/*
 * Holds a host-computed force: the Update paths store it through SplitForce, GetForce hands it to
 * the tick capped at ±127, and Stop clears it.
 */
#include "legacy_driver/effects/CSimulatedEffect.hpp"

#include <algorithm>

HRESULT CSimulatedEffect::Stop() {
    m_playing = 0;
    m_forceX = 0;
    m_forceY = 0;
    return S_OK;
}

HRESULT CSimulatedEffect::GetForce(int32_t* x, int32_t* y, uint32_t* kind) {
    // A stopped effect or one still in its start delay reports no force; null outputs are skipped.
    const bool active = m_playing != 0 && m_remainingStartDelay == 0;
    if (x != nullptr)
        *x = active ? std::clamp(m_forceX, -127, 127) : 0;
    if (y != nullptr)
        *y = active ? std::clamp(m_forceY, -127, 127) : 0;
    if (kind != nullptr)
        *kind = active ? m_forceKind : 0;
    return S_OK;
}

void CSimulatedEffect::SplitForce(int32_t v) {
    if (m_effect.dwFlags & DIEFF_POLAR) {
        // The polar angle is the low byte of the first direction value, 0 without directions.
        const uint8_t angle =
            m_effect.rglDirection != nullptr ? static_cast<uint8_t>(m_effect.rglDirection[0]) : 0;
        SplitPolar(v, angle, &m_forceX, &m_forceY, 127);
    } else {
        SplitCartesian(v, &m_forceX, &m_forceY, true, 127);
    }
}

int32_t CSimulatedEffect::EffectGain() const {
    return static_cast<int32_t>(std::min<DWORD>(m_effect.dwGain, DI_FFNOMINALMAX));
}
