#pragma once
#include "legacy_driver/effects/conditions/CDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CJoystickConditionEffect.hpp"

// Joystick damper: one report per axis (index 0 X, 1 Y), never mirrored.
class CJoystickDamperEffect : public CJoystickConditionEffect<CDamperEffect, false> {};
