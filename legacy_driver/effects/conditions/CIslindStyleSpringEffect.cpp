/*
 * Fills a flight-controller spring record: dead-band edges around the offset as 16-bit values, the
 * coefficient bytes and the saturation.
 */
#include "legacy_driver/effects/conditions/CIslindStyleSpringEffect.hpp"

void CIslindStyleSpringEffect::FillRecord(uint8_t* record, const DICONDITION& condition,
                                          const ConditionLevels& levels) {
    const int32_t o = Kestle::MulDiv(condition.lOffset, 32767, DI_FFNOMINALMAX);
    // A full dead band of 10000 gives d = 32767, so edges -32767 and 32767 around offset 0.
    const int32_t d = Kestle::MulDiv(condition.lDeadBand, 65535, DI_FFNOMINALMAX) / 2;
    PutInt16(&record[0], o - d);
    PutInt16(&record[2], o + d);
    record[4] = CoefficientByte(levels.cn);
    record[5] = CoefficientByte(levels.cp);
    PutInt16(&record[6], Saturation(condition));
}
