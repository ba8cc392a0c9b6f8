/*
 * Shared playback for the flight-controller spring and damper. Storing new parameters rebuilds
 * both axis records at once, and each update routes the condition to X and Y so the subclass can
 * fill or zero each served record. Load comes from spring or damper routing.
 */
#include "legacy_driver/CIslindStyleNativeEffect.hpp"

#include "legacy_driver/ConditionRouting.hpp"

HRESULT CIslindStyleNativeEffect::SetParameters(uint32_t flags, const DIEFFECT* eff) {
    const HRESULT result = SetConditionParameters(flags, eff);
    // Updating with zero elapsed time rebuilds the records right after the new parameters are
    // stored.
    const CElapsedTime none{0};
    Update(&none);
    return result;
}

uint32_t CIslindStyleNativeEffect::Update(const CElapsedTime* elapsed) {
    CEffect::Update(elapsed);
    // A stopped or still-delayed effect keeps its previous records.
    if (m_playing == 0 || m_remainingStartDelay != 0)
        return 1;
    // The spring mirrors a condition on a negative direction; the damper
    // does not.
    const RoutedConditions routed = ConditionRouting::Route(m_effect, !IsDamper());
    if (routed.servesX)
        BuildReport(0, routed.hasX ? &routed.x : nullptr);
    if (routed.servesY)
        BuildReport(1, routed.hasY ? &routed.y : nullptr);
    return 1;
}

uint32_t CIslindStyleNativeEffect::GetLoad() {
    if (m_playing == 0)
        return 0;
    return IsDamper() ? ConditionRouting::DamperLoad(m_effect)
                      : ConditionRouting::SpringLoad(m_effect);
}
