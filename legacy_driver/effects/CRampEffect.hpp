#pragma once
#include "legacy_driver/effects/CSimulatedEffect.hpp"

// Ramp force (DirectInput type 1): from lStart to lEnd over the duration.
class CRampEffect : public CSimulatedEffect {
public:
    uint32_t Update(const CElapsedTime* elapsed) override;
};
