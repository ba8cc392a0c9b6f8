/*
 * Packs one axis of a flight-controller spring into its 8-byte record: the dead-band edges around
 * the offset, the two gain-scaled coefficients, and the saturation.
 */
#include "legacy_driver/CIslindStyleSpringEffect.hpp"

#include "legacy_driver/ConditionLevels.hpp"

namespace {

// Stores the low 16 bits little-endian, with negatives in two's complement.
void PutInt16(uint8_t* at, int32_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

} // namespace

HRESULT CIslindStyleSpringEffect::BuildReport(uint32_t axis, const DICONDITION* condition) {
    auto& record = m_records[axis & 1];
    record.fill(0);
    if (condition == nullptr)
        return S_OK;
    const ConditionLevels levels(*condition, m_effect.dwGain);
    const int32_t o = Kestle::MulDiv(condition->lOffset, 32767, 10000);
    // Example: offset 0 and dead band 10000 give d = 65535 / 2 = 32767, so the edges are -32767
    // and 32767.
    const int32_t d = Kestle::MulDiv(condition->lDeadBand, 65535, 10000) / 2;
    PutInt16(&record[0], o - d);
    PutInt16(&record[2], o + d);
    record[4] = static_cast<uint8_t>(Kestle::MulDiv(levels.cn, 127, 10000));
    record[5] = static_cast<uint8_t>(Kestle::MulDiv(levels.cp, 127, 10000));
    PutInt16(&record[6],
             Kestle::MulDiv(static_cast<int32_t>(condition->dwPositiveSaturation), 32767, 10000));
    return S_OK;
}
