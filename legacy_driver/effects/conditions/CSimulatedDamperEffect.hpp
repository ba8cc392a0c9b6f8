#pragma once
#include "legacy_driver/effects/CSimulatedEffect.hpp"

#include <windows.h>

#include <dinput.h>

// Damper computed on the host from the filtered axis velocities of the
// simulation thread; inertia and friction use it too.
class CSimulatedDamperEffect final : public CSimulatedEffect {
public:
    CSimulatedDamperEffect();

    HRESULT SetParameters(uint32_t flags, const DIEFFECT* eff) override;
    uint32_t Update(const CElapsedTime* elapsed) override;

    int32_t AxisForce(uint32_t axis, const DICONDITION& condition);
};
