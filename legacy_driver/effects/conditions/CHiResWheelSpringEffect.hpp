#pragma once
#include "legacy_driver/effects/conditions/CWheelSpringEffect.hpp"

// Spring of the high-resolution wheels: 11-bit dead-band edges.
class CHiResWheelSpringEffect final : public CWheelSpringEffect {
protected:
    void FillReport(uint8_t* report, const DICONDITION& condition, uint32_t minimum,
                    uint32_t centre, uint32_t maximum) override;
};
