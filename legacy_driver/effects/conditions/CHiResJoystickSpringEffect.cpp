/*
 * Fills the high-resolution joystick spring report: dead-band edges from the calibration, then
 * coefficient levels and saturation codes packed in pairs.
 */
#include "legacy_driver/effects/conditions/CHiResJoystickSpringEffect.hpp"

#include "legacy_driver/effects/conditions/ConditionLevels.hpp"

void CHiResJoystickSpringEffect::FillReport(uint8_t* report, const DICONDITION& condition,
                                            uint32_t minimum, uint32_t centre, uint32_t maximum) {
    const ConditionLevels levels(condition, m_effect.dwGain);
    report[1] = 0x0B;
    Edges(condition, minimum, centre, maximum, report[2], report[3]);
    // Positive side in the high nibble, negative in the low; byte 5 pairs the saturation codes the
    // same way.
    report[4] = static_cast<uint8_t>((ConditionLevels::Level(levels.cp) << 4) |
                                     ConditionLevels::Level(levels.cn));
    report[5] = static_cast<uint8_t>((levels.sp() << 4) | levels.sn());
    // Positive saturation on 0..255, for example 2000 of 10000 gives 51.
    report[6] = static_cast<uint8_t>(
        Kestle::MulDiv(static_cast<int32_t>(condition.dwPositiveSaturation), 255, DI_FFNOMINALMAX));
}
