#pragma once
#include "legacy_driver/effects/periodic/CPeriodicEffect.hpp"

// Sawtooth up (DirectInput type 5): 0 rising to 1024 over the period; it never pushes the other
// way.
class CSawUpEffect : public CPeriodicEffect {
public:
    int32_t Waveform() override;
};
