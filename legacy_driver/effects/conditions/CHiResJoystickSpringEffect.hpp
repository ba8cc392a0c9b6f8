#pragma once
#include "legacy_driver/effects/conditions/CJoystickSpringEffect.hpp"

// Spring of the high-resolution joysticks: 16 coefficient levels.
class CHiResJoystickSpringEffect final : public CJoystickSpringEffect {
protected:
    void FillReport(uint8_t* report, const DICONDITION& condition, uint32_t minimum,
                    uint32_t centre, uint32_t maximum) override;
};
