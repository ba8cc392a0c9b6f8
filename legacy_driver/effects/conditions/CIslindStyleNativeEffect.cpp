/*
 * Keeps the per-axis records of flight-controller conditions current: SetParameters and each tick
 * route the conditions to the axes and rebuild the records that the flight-controller tick copies
 * into its report.
 */
#include "legacy_driver/effects/conditions/CIslindStyleNativeEffect.hpp"

#include "legacy_driver/effects/conditions/ConditionRouting.hpp"
#include "legacy_driver/math/MulDiv.hpp"

HRESULT CIslindStyleNativeEffect::SetParameters(uint32_t flags, const DIEFFECT* eff) {
    const HRESULT result = SetConditionParameters(flags, eff);
    // A zero-length tick rebuilds the records at once while the effect plays, so new parameters
    // reach the report without waiting.
    const CElapsedTime none{0};
    Update(&none);
    return result;
}

uint32_t CIslindStyleNativeEffect::Update(const CElapsedTime* elapsed) {
    CEffect::Update(elapsed);
    // Not playing or still delayed, the records keep their last contents.
    if (m_playing == 0 || m_remainingStartDelay != 0)
        return 1;
    // The spring mirrors a condition on a negative direction; the damper
    // does not.
    const RoutedConditions routed = ConditionRouting::Route(m_effect, !IsDamper());
    if (routed.servesX)
        BuildReport(0, routed.hasX ? &routed.x : nullptr);
    if (routed.servesY)
        BuildReport(1, routed.hasY ? &routed.y : nullptr);
    return 1;
}

HRESULT CIslindStyleNativeEffect::BuildReport(uint32_t axis, const DICONDITION* condition) {
    auto& record = m_records[axis & 1];
    record.fill(0);
    if (condition != nullptr)
        FillRecord(record.data(), *condition, ConditionLevels(*condition, m_effect.dwGain));
    return S_OK;
}

uint8_t CIslindStyleNativeEffect::CoefficientByte(int32_t scaled) {
    // From ±10000 to ±127 as a two's-complement byte, so -10000 becomes 0x81.
    return static_cast<uint8_t>(Kestle::MulDiv(scaled, 127, DI_FFNOMINALMAX));
}

int32_t CIslindStyleNativeEffect::Saturation(const DICONDITION& condition) {
    // 10000 maps to 32767.
    return Kestle::MulDiv(static_cast<int32_t>(condition.dwPositiveSaturation), 32767,
                          DI_FFNOMINALMAX);
}

uint32_t CIslindStyleNativeEffect::GetLoad() {
    if (m_playing == 0)
        return 0;
    return IsDamper() ? ConditionRouting::DamperLoad(m_effect)
                      : ConditionRouting::SpringLoad(m_effect);
}
