#pragma once
#include "legacy_driver/effects/conditions/CSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CWheelConditionEffect.hpp"

// Wheel spring: the X axis only, in one of the wheel's three condition
// slots; one report whatever the slot.
class CWheelSpringEffect : public CWheelConditionEffect<CSpringEffect> {};
