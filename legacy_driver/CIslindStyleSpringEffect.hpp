#pragma once
#include "legacy_driver/CIslindStyleNativeEffect.hpp"

// Flight-controller spring: dead band, coefficients and saturation of one
// axis in an 8-byte record.
class CIslindStyleSpringEffect final : public CIslindStyleNativeEffect {
public:
    bool IsDamper() const override { return false; }
    HRESULT BuildReport(uint32_t axis, const DICONDITION* condition) override;
};
