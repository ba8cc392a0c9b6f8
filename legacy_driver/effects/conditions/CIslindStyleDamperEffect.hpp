#pragma once
#include "legacy_driver/effects/conditions/CIslindStyleNativeEffect.hpp"

// Flight-controller damper (also inertia and friction): coefficients and
// saturation of one axis in a 4-byte record.
class CIslindStyleDamperEffect final : public CIslindStyleNativeEffect {
public:
    bool IsDamper() const override { return true; }

protected:
    void FillRecord(uint8_t* record, const DICONDITION& condition,
                    const ConditionLevels& levels) override;
};
