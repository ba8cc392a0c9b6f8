#pragma once
#include "legacy_driver/effects/CSimulatedEffect.hpp"

// Custom force (DirectInput type 256): stored, timed and reported as playing,
// but it adds no force.
class CCustomEffect : public CSimulatedEffect {
public:
    HRESULT SetParameters(uint32_t flags, const DIEFFECT* eff) override;
    uint32_t Update(const CElapsedTime* elapsed) override;

    // The block as held, its sample period in milliseconds; false without one.
    bool GetCustomForce(DICUSTOMFORCE& out) const;

private:
    DICUSTOMFORCE m_custom{};
    bool m_hasCustom = false;
};
