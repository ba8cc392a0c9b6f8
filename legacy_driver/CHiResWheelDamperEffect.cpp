/*
 * Writes one damper condition into a wheel output report: the gain-scaled negative and positive
 * coefficients, each followed by its saturation, while the minimum, centre and maximum are
 * ignored.
 */
#include "legacy_driver/CHiResWheelDamperEffect.hpp"

#include "legacy_driver/ConditionLevels.hpp"

void CHiResWheelDamperEffect::FillReport(uint8_t* report, const DICONDITION& condition,
                                         uint32_t /*minimum*/, uint32_t /*centre*/,
                                         uint32_t /*maximum*/) {
    const ConditionLevels levels(condition, m_effect.dwGain);
    // Byte 0 is not written here.
    report[1] = 0x0C;
    report[2] = ConditionLevels::Level(levels.cn);
    report[3] = levels.sn();
    report[4] = ConditionLevels::Level(levels.cp);
    report[5] = levels.sp();
    report[6] = 1;
}
