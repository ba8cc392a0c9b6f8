/*
 * Declares the constant-force effect, whose only override is its per-tick Update.
 */
#pragma once
#include "legacy_driver/effects/CSimulatedEffect.hpp"

// Constant force (DirectInput type 0).
class CConstantEffect : public CSimulatedEffect {
public:
    uint32_t Update(const CElapsedTime* elapsed) override;
};
