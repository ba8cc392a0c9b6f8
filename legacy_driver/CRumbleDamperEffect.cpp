/*
 * Rumble damper that, after the base parameter update, rescales its stored condition by the device
 * gain.
 */
#include "legacy_driver/CRumbleDamperEffect.hpp"

#include "legacy_driver/ConditionRouting.hpp"

HRESULT CRumbleDamperEffect::SetParameters(uint32_t flags, const DIEFFECT* eff) {
    const HRESULT result = CEffect::SetParameters(flags, eff);
    // Runs only for non-empty type-specific parameters; without a gain source 10000 is used.
    if ((flags & DIEP_TYPESPECIFICPARAMS) != 0 && eff != nullptr &&
        eff->lpvTypeSpecificParams != nullptr && eff->cbTypeSpecificParams != 0)
        ConditionRouting::Rescale(m_effect, m_gainSource != nullptr ? *m_gainSource : 10000);
    return result;
}
