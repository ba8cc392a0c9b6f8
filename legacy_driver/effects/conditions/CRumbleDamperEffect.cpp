/*
 * Damper on a rumble pad; parameters go through the shared condition setter.
 */
#include "legacy_driver/effects/conditions/CRumbleDamperEffect.hpp"

HRESULT CRumbleDamperEffect::SetParameters(uint32_t flags, const DIEFFECT* eff) {
    return SetConditionParameters(flags, eff);
}
