#pragma once
#include "legacy_driver/effects/periodic/CPeriodicEffect.hpp"

// Triangle (DirectInput type 4): the ramp table mirrored like the quarter sine.
class CTriangleEffect : public CPeriodicEffect {
public:
    int32_t Waveform() override;
};
