#pragma once
#include "legacy_driver/effects/conditions/CNativeEffect.hpp"

// Native spring conditions: their load is the average strength of their
// conditions in percent, by which the ticks choose who gets a device slot.
class CSpringEffect : public CNativeEffect {
public:
    uint32_t GetLoad() override;
};
