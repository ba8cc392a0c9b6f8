/*
 * Returns the routed damper load while the effect is playing, otherwise zero.
 */
#include "legacy_driver/CDamperEffect.hpp"

#include "legacy_driver/ConditionRouting.hpp"

uint32_t CDamperEffect::GetLoad() {
    return m_playing != 0 ? ConditionRouting::DamperLoad(m_effect) : 0;
}
