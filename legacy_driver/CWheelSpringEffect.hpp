#pragma once
#include "legacy_driver/CSpringEffect.hpp"
#include "legacy_driver/CWheelConditionEffect.hpp"

// Wheel spring: the X axis only, in one of the wheel's three condition
// slots; one report whatever the slot.
class CWheelSpringEffect : public CWheelConditionEffect<CSpringEffect> {};
