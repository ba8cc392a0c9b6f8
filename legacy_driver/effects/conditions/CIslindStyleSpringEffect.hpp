#pragma once
#include "legacy_driver/effects/conditions/CIslindStyleNativeEffect.hpp"

// Flight-controller spring: dead band, coefficients and saturation of one
// axis in an 8-byte record.
class CIslindStyleSpringEffect final : public CIslindStyleNativeEffect {
public:
    bool IsDamper() const override { return false; }

protected:
    void FillRecord(uint8_t* record, const DICONDITION& condition,
                    const ConditionLevels& levels) override;
};
