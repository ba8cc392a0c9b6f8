#pragma once
#include "legacy_driver/effects/conditions/CDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CWheelConditionEffect.hpp"

// Wheel damper: the X axis only, in one of the wheel's three condition
// slots; one report whatever the slot.
class CWheelDamperEffect : public CWheelConditionEffect<CDamperEffect> {};
