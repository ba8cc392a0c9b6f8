/*
 * Fills the high-resolution joystick damper report through the shared level layout with the
 * 16-level coding; a damper needs no axis calibration.
 */
#include "legacy_driver/effects/conditions/CHiResJoystickDamperEffect.hpp"

#include "legacy_driver/effects/conditions/ConditionLevels.hpp"

void CHiResJoystickDamperEffect::FillReport(uint8_t* report, const DICONDITION& condition,
                                            uint32_t /*minimum*/, uint32_t /*centre*/,
                                            uint32_t /*maximum*/) {
    FillLevelReport(report, condition, 0x0C, ConditionLevels::Level);
}
