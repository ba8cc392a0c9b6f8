/*
 * Reports the average spring load of its conditions, or 0 while stopped.
 */
#include "legacy_driver/effects/conditions/CSpringEffect.hpp"

#include "legacy_driver/effects/conditions/ConditionRouting.hpp"

uint32_t CSpringEffect::GetLoad() {
    return m_playing != 0 ? ConditionRouting::SpringLoad(m_effect) : 0;
}
