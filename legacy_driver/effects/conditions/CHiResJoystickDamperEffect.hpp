#pragma once
#include "legacy_driver/effects/conditions/CJoystickDamperEffect.hpp"

// Damper (also inertia and friction) of the high-resolution joysticks: 16 coefficient levels.
class CHiResJoystickDamperEffect final : public CJoystickDamperEffect {
protected:
    void FillReport(uint8_t* report, const DICONDITION& condition, uint32_t minimum,
                    uint32_t centre, uint32_t maximum) override;
};
