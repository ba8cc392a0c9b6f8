/*
 * Fills the high-resolution wheel spring report with 11-bit dead-band edges, split into high bytes
 * and low bits, beside the packed coefficient levels and saturations.
 */
#include "legacy_driver/effects/conditions/CHiResWheelSpringEffect.hpp"

#include "legacy_driver/effects/conditions/ConditionLevels.hpp"

void CHiResWheelSpringEffect::FillReport(uint8_t* report, const DICONDITION& condition,
                                         uint32_t minimum, uint32_t centre, uint32_t maximum) {
    const ConditionLevels levels(condition, m_effect.dwGain);
    const uint32_t range = maximum - minimum;
    const int64_t off =
        Kestle::MulDiv(condition.lOffset, static_cast<int32_t>((range + 1) / 2), DI_FFNOMINALMAX);
    const int64_t d =
        Kestle::MulDiv(condition.lDeadBand, static_cast<int32_t>(range), DI_FFNOMINALMAX) / 2;
    // Edges are clamped to 16 bits and shifted to 11, 0..2047; with offset 0, dead band 0 and
    // centre 32768 both are 1024.
    const auto lower = static_cast<uint32_t>(std::clamp<int64_t>(off - d + centre, 0, 65535) >> 5);
    const auto upper = static_cast<uint32_t>(std::clamp<int64_t>(off + d + centre, 0, 65535) >> 5);
    report[1] = 0x0B;
    report[2] = static_cast<uint8_t>((lower >> 3) & 0xFF);
    report[3] = static_cast<uint8_t>((upper >> 3) & 0xFF);
    report[4] = static_cast<uint8_t>((ConditionLevels::Level(levels.cp) << 4) |
                                     ConditionLevels::Level(levels.cn));
    // The low three bits of the upper edge fill bits 5 to 7 and those of the lower edge bits 1 to
    // 3; bytes 2 and 3 carry the high eight, 128 in the example.
    report[5] = static_cast<uint8_t>(((upper & 7) << 5) | (levels.sp() << 4) | ((lower & 7) << 1) |
                                     levels.sn());
    report[6] = static_cast<uint8_t>(
        Kestle::MulDiv(static_cast<int32_t>(condition.dwPositiveSaturation), 255, DI_FFNOMINALMAX));
}
