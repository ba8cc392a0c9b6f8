#pragma once
#include "legacy_driver/effects/periodic/CPeriodicEffect.hpp"

// Square (DirectInput type 2): full force for the first half period, full reverse force for the
// second.
class CSquareEffect : public CPeriodicEffect {
public:
    int32_t Waveform() override;
};
