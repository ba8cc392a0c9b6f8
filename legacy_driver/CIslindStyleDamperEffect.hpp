#pragma once
#include "legacy_driver/CIslindStyleNativeEffect.hpp"

// Flight-controller damper (also inertia and friction): coefficients and
// saturation of one axis in a 4-byte record.
class CIslindStyleDamperEffect final : public CIslindStyleNativeEffect {
public:
    bool IsDamper() const override { return true; }
    HRESULT BuildReport(uint32_t axis, const DICONDITION* condition) override;
};
