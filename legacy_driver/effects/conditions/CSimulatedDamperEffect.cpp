/*
 * Computes a damper force per axis on the host from the owner's X and Y velocities. SetParameters
 * stores the conditions, then runs a zero-time Update so the forces apply at once. Update routes
 * without mirroring and calls AxisForce for each axis that has a condition.
 */
#include "legacy_driver/effects/conditions/CSimulatedDamperEffect.hpp"

#include "legacy_driver/effects/conditions/ConditionRouting.hpp"
#include "legacy_driver/math/MulDiv.hpp"
#include "legacy_driver/simulation/CSimThread.hpp"

#include <algorithm>

CSimulatedDamperEffect::CSimulatedDamperEffect() {
    m_forceKind = 0;
}

HRESULT CSimulatedDamperEffect::SetParameters(uint32_t flags, const DIEFFECT* eff) {
    const HRESULT result = SetConditionParameters(flags, eff);
    const CElapsedTime none{0};
    Update(&none);
    return result;
}

uint32_t CSimulatedDamperEffect::Update(const CElapsedTime* elapsed) {
    CEffect::Update(elapsed);
    if (m_playing == 0 || m_remainingStartDelay != 0)
        return 1;
    const RoutedConditions routed = ConditionRouting::Route(m_effect, false);
    m_forceX = routed.hasX ? AxisForce(0, routed.x) : 0;
    m_forceY = routed.hasY ? AxisForce(1, routed.y) : 0;
    // As in the host spring, a zero X force is raised to 1.
    if (m_forceX == 0)
        m_forceX = 1;
    return 1;
}

int32_t CSimulatedDamperEffect::AxisForce(uint32_t axis, const DICONDITION& condition) {
    if (m_owner == nullptr)
        return 0;
    const int32_t v = axis == 0 ? m_owner->GetXVelocity() : m_owner->GetYVelocity();
    // The velocity's sign picks the coefficient.
    const int32_t c = v < 0 ? condition.lNegativeCoefficient : condition.lPositiveCoefficient;
    const auto gain = static_cast<int32_t>(std::min<DWORD>(m_effect.dwGain, DI_FFNOMINALMAX));
    const int64_t k = Kestle::MulDiv(c, gain, DI_FFNOMINALMAX);
    // In 64 bits: coefficient and gain 10000 give k 10000, and a velocity of 32768 gives 10000 ×
    // 32768 × 20 / 655360000 = 10.
    const int64_t force = (k * v * 20) / 655360000;
    return static_cast<int32_t>(std::clamp<int64_t>(force, INT32_MIN, INT32_MAX));
}
