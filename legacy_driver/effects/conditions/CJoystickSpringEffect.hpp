#pragma once
#include "legacy_driver/effects/conditions/CJoystickConditionEffect.hpp"
#include "legacy_driver/effects/conditions/CSpringEffect.hpp"

// Joystick spring: one report per axis (index 0 X, 1 Y), mirrored on a
// negative direction.
class CJoystickSpringEffect : public CJoystickConditionEffect<CSpringEffect, true> {
protected:
    // Dead-band edges in 256ths of the axis range, 0..255.
    static void Edges(const DICONDITION& c, uint32_t minimum, uint32_t centre, uint32_t maximum,
                      uint8_t& lower, uint8_t& upper);
};
