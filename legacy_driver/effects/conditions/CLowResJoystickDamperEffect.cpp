/*
 * Fills the low-resolution joystick damper report through the shared level layout with the
 * damper's own 8-level coding; calibration is not used.
 */
#include "legacy_driver/effects/conditions/CLowResJoystickDamperEffect.hpp"

#include "legacy_driver/effects/conditions/ConditionLevels.hpp"

void CLowResJoystickDamperEffect::FillReport(uint8_t* report, const DICONDITION& condition,
                                             uint32_t /*minimum*/, uint32_t /*centre*/,
                                             uint32_t /*maximum*/) {
    FillLevelReport(report, condition, 0x02, ConditionLevels::DamperLevel);
}
