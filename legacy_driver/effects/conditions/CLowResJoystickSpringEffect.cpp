/*
 * Fills the low-resolution joystick spring report: dead-band edges, 8-level coefficients scaled
 * with the source gain, packed saturation codes, and a 0..100 saturation limited so that with the
 * device's centring level it stays at 101 or less.
 */
#include "legacy_driver/effects/conditions/CLowResJoystickSpringEffect.hpp"

#include "legacy_driver/devices/CDeviceProperties.hpp"
#include "legacy_driver/devices/CVDevice.hpp"
#include "legacy_driver/effects/conditions/ConditionLevels.hpp"
#include "legacy_driver/simulation/CSimThread.hpp"

#include <cstdlib>

void CLowResJoystickSpringEffect::FillReport(uint8_t* report, const DICONDITION& condition,
                                             uint32_t minimum, uint32_t centre, uint32_t maximum) {
    const ConditionLevels levels(condition, m_effect.dwGain);
    const uint32_t gain = SourceGain();
    report[1] = 0x01;
    Edges(condition, minimum, centre, maximum, report[2], report[3]);
    // A side whose scaled coefficient is under 1000 in size gets its edge pushed to the end of the
    // axis, 0 or 255.
    if (std::abs(levels.cn) < 1000)
        report[2] = 0;
    if (std::abs(levels.cp) < 1000)
        report[3] = 255;
    report[4] = static_cast<uint8_t>((ConditionLevels::LowResLevel(levels.cp, gain) << 4) |
                                     ConditionLevels::LowResLevel(levels.cn, gain));
    report[5] = static_cast<uint8_t>((levels.sp() << 4) | levels.sn());
    int32_t s =
        Kestle::MulDiv(static_cast<int32_t>(condition.dwPositiveSaturation), 100, DI_FFNOMINALMAX);
    CVDevice* device = m_owner != nullptr ? m_owner->GetDevice() : nullptr;
    CDeviceProperties* properties = device != nullptr ? device->GetProperties() : nullptr;
    // Skipped without an owner, device or properties, and when both coefficients are negative;
    // saturation 80 with centring 40 sums past 101 and becomes 61.
    if (properties != nullptr && !(levels.cn < 0 && levels.cp < 0)) {
        const int32_t e =
            static_cast<int32_t>(std::min<uint32_t>(properties->GetCentringLevel(), 101));
        if ((s & 0xFF) + e > 101)
            s = 101 - e;
    }
    report[6] = static_cast<uint8_t>(s);
}
