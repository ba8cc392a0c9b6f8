#pragma once
#include "legacy_driver/effects/conditions/CJoystickSpringEffect.hpp"

// Spring of the low-resolution joystick: 8 coefficient levels, weak
// coefficients switch their side off, and the saturation leaves room for the
// device's own centring spring.
class CLowResJoystickSpringEffect final : public CJoystickSpringEffect {
protected:
    void FillReport(uint8_t* report, const DICONDITION& condition, uint32_t minimum,
                    uint32_t centre, uint32_t maximum) override;
};
