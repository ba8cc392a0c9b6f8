#pragma once
#include "legacy_driver/effects/CSimulatedEffect.hpp"

// Damper (also inertia and friction) on a rumble pad: plays silently until
// stopped; its clock does not run.
class CRumbleDamperEffect final : public CSimulatedEffect {
public:
    uint32_t Update(const CElapsedTime* /*elapsed*/) override { return 1; }
    HRESULT SetParameters(uint32_t flags, const DIEFFECT* eff) override;
    virtual uint32_t ComputeRumble() { return 0; }
};
