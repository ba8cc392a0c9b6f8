#pragma once
#include "legacy_driver/effects/conditions/CWheelDamperEffect.hpp"

// Damper (also inertia and friction) of the high-resolution wheels.
class CHiResWheelDamperEffect final : public CWheelDamperEffect {
protected:
    void FillReport(uint8_t* report, const DICONDITION& condition, uint32_t minimum,
                    uint32_t centre, uint32_t maximum) override;
};
