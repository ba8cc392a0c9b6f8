#pragma once
#include "legacy_driver/effects/conditions/CNativeEffect.hpp"

// Native damper conditions: their load is the average strength of their
// conditions in percent, by which the ticks choose who gets a device slot.
class CDamperEffect : public CNativeEffect {
public:
    uint32_t GetLoad() override;

protected:
    // Bytes 1 to 6 of the level-coded damper reports: the command, the level
    // and saturation of the negative side, those of the positive side, and 1.
    void FillLevelReport(uint8_t* report, const DICONDITION& condition, uint8_t command,
                         uint8_t (*level)(int32_t coefficient)) const;
};
