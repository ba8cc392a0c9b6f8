/*
 * Gives native dampers their load while playing and the shared byte layout of the level-coded
 * damper reports; the device class chooses the command and the level coding.
 */
#include "legacy_driver/effects/conditions/CDamperEffect.hpp"

#include "legacy_driver/effects/conditions/ConditionLevels.hpp"
#include "legacy_driver/effects/conditions/ConditionRouting.hpp"

uint32_t CDamperEffect::GetLoad() {
    return m_playing != 0 ? ConditionRouting::DamperLoad(m_effect) : 0;
}

void CDamperEffect::FillLevelReport(uint8_t* report, const DICONDITION& condition, uint8_t command,
                                    uint8_t (*level)(int32_t coefficient)) const {
    const ConditionLevels levels(condition, m_effect.dwGain);
    // Byte 0 is left to BuildReport, which writes the start or stop command there.
    report[1] = command;
    report[2] = level(levels.cn);
    report[3] = levels.sn();
    report[4] = level(levels.cp);
    report[5] = levels.sp();
    report[6] = 1;
}
