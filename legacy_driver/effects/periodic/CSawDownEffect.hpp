#pragma once
#include "legacy_driver/effects/periodic/CPeriodicEffect.hpp"

// Sawtooth down (DirectInput type 6): 1024 falling to 0 over the period.
class CSawDownEffect : public CPeriodicEffect {
public:
    int32_t Waveform() override;
};
