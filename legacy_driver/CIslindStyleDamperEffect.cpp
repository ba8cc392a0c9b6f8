/*
 * Packs one axis of a flight-controller damper into its 4-byte record: gain-scaled coefficients
 * rescaled from 0..10000 to 0..127, then the positive saturation as a little-endian 16-bit value.
 */
#include "legacy_driver/CIslindStyleDamperEffect.hpp"

#include "legacy_driver/ConditionLevels.hpp"

HRESULT CIslindStyleDamperEffect::BuildReport(uint32_t axis, const DICONDITION* condition) {
    // The low bit picks the record, so any index lands on X or Y.
    auto& record = m_records[axis & 1];
    record.fill(0);
    if (condition == nullptr)
        return S_OK;
    const ConditionLevels levels(*condition, m_effect.dwGain);
    record[0] = static_cast<uint8_t>(Kestle::MulDiv(levels.cn, 127, 10000));
    record[1] = static_cast<uint8_t>(Kestle::MulDiv(levels.cp, 127, 10000));
    // Example: saturation 10000 gives 32767, stored as 0xFF then 0x7F.
    const int32_t s =
        Kestle::MulDiv(static_cast<int32_t>(condition->dwPositiveSaturation), 32767, 10000);
    record[2] = static_cast<uint8_t>(s & 0xFF);
    record[3] = static_cast<uint8_t>((s >> 8) & 0xFF);
    return S_OK;
}
