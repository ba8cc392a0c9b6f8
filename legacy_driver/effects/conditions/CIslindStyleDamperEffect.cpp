/*
 * Fills a flight-controller damper record: negative and positive coefficient bytes, then the
 * positive saturation as a 16-bit value.
 */
#include "legacy_driver/effects/conditions/CIslindStyleDamperEffect.hpp"

void CIslindStyleDamperEffect::FillRecord(uint8_t* record, const DICONDITION& condition,
                                          const ConditionLevels& levels) {
    record[0] = CoefficientByte(levels.cn);
    record[1] = CoefficientByte(levels.cp);
    PutInt16(&record[2], Saturation(condition));
}
