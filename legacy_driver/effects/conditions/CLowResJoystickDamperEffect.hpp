#pragma once
#include "legacy_driver/effects/conditions/CJoystickDamperEffect.hpp"

// Damper (also inertia and friction) of the low-resolution joystick: 8 coefficient levels.
class CLowResJoystickDamperEffect final : public CJoystickDamperEffect {
protected:
    void FillReport(uint8_t* report, const DICONDITION& condition, uint32_t minimum,
                    uint32_t centre, uint32_t maximum) override;
};
