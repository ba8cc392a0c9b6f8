/*
 * Sine effect: only Waveform is overridden, and the base keeps parameters and timing.
 */
#pragma once
#include "legacy_driver/effects/periodic/CPeriodicEffect.hpp"

// Sine (DirectInput type 3).
class CSineEffect : public CPeriodicEffect {
public:
    int32_t Waveform() override;
};
