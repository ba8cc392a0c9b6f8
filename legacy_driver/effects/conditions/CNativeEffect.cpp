/*
 * Drives conditions the device plays from downloaded reports: each build routes the held
 * conditions to report slots and queues a report on the owning thread only when it differs from
 * the last one accepted. Joystick paths serve up to two axes, wheel paths one device slot; stops
 * send only the stop command byte. Nothing is built unless the effect plays, its delay is over and
 * it holds a slot.
 */
#include "legacy_driver/effects/conditions/CNativeEffect.hpp"

#include "legacy_driver/effects/conditions/ConditionRouting.hpp"
#include "legacy_driver/simulation/CSimThread.hpp"

#include <algorithm>
#include <cstdlib>

HRESULT CNativeEffect::SetParameters(uint32_t flags, const DIEFFECT* eff) {
    const HRESULT result = SetConditionParameters(flags, eff);
    // A zero-length tick sends reports for the new parameters at once when the effect is active.
    const CElapsedTime none{0};
    Update(&none);
    return result;
}

void CNativeEffect::Queue(uint32_t reportIndex) {
    // A report the ring did not take (full, or no thread yet) is not
    // remembered as sent, so that the next build sends it.
    if (m_owner != nullptr && m_owner->QueueReport(m_reports[reportIndex].data(), ReportSize) != 0)
        m_lastSent[reportIndex] = m_reports[reportIndex];
}

HRESULT CNativeEffect::BuildReport(uint32_t index, const DICONDITION* condition, uint32_t minimum,
                                   uint32_t centre, uint32_t maximum) {
    const uint32_t r = ReportIndex(index);
    auto& report = m_reports[r];
    if (condition == nullptr) {
        // The rest of the report keeps the last download.
        report[0] = Command(index, true);
        // Repeated stops therefore queue once; a stop after a start queues because byte 0 changed.
        if (report[0] != m_lastSent[r][0])
            Queue(r);
        return S_OK;
    }
    report.fill(0);
    report[0] = Command(index, false);
    FillReport(report.data(), *condition, minimum, centre, maximum);
    // An unchanged rebuild on every tick queues nothing.
    if (report != m_lastSent[r])
        Queue(r);
    return S_OK;
}

void CNativeEffect::AxisCalibration(uint32_t axis, uint32_t& minimum, uint32_t& centre,
                                    uint32_t& maximum) const {
    // Without an owner the axis is taken as 0..255 centred on 128.
    minimum = 0;
    centre = 128;
    maximum = 255;
    if (m_owner == nullptr)
        return;
    uint32_t calibration[6] = {};
    m_owner->GetScaledCalibration(calibration);
    // The calibration holds minimum, centre and maximum of X, then of Y.
    const uint32_t base = axis == 0 ? 0 : 3;
    minimum = calibration[base];
    centre = calibration[base + 1];
    maximum = calibration[base + 2];
}

bool CNativeEffect::Active() const {
    return m_playing != 0 && m_remainingStartDelay == 0 && m_deviceSlot >= 0;
}

void CNativeEffect::UpdateJoystick(bool mirror) {
    if (!Active())
        return;
    const RoutedConditions routed = ConditionRouting::Route(m_effect, mirror);
    uint32_t minimum = 0;
    uint32_t centre = 0;
    uint32_t maximum = 0;
    if (routed.servesX) {
        AxisCalibration(0, minimum, centre, maximum);
        BuildReport(0, routed.hasX ? &routed.x : nullptr, minimum, centre, maximum);
    }
    if (routed.servesY) {
        AxisCalibration(1, minimum, centre, maximum);
        BuildReport(1, routed.hasY ? &routed.y : nullptr, minimum, centre, maximum);
    }
}

void CNativeEffect::UpdateWheel() {
    if (!Active())
        return;
    const auto slot = static_cast<uint32_t>(m_deviceSlot);
    uint32_t minimum = 0;
    uint32_t centre = 0;
    uint32_t maximum = 0;
    AxisCalibration(0, minimum, centre, maximum);
    const uint32_t n = ConditionRouting::Count(m_effect);
    const bool polar = (m_effect.dwFlags & DIEFF_POLAR) != 0;
    const bool cartesian = (m_effect.dwFlags & DIEFF_CARTESIAN) != 0;
    // A single polar condition plays only when EastWest holds for its angle; otherwise the slot
    // gets the stop command.
    if (n == 1 && polar) {
        const bool onX = ConditionRouting::EastWest(ConditionRouting::PolarDegrees(m_effect));
        BuildReport(slot, onX ? ConditionRouting::At(m_effect, 0) : nullptr, minimum, centre,
                    maximum);
        return;
    }
    if (n == 1 && cartesian && m_effect.cAxes >= 2 && m_effect.rglDirection != nullptr) {
        // A single cartesian condition plays when its X component outweighs Y; a tie or a larger Y
        // sends the stop command.
        const bool onX = std::labs(m_effect.rglDirection[0]) > std::labs(m_effect.rglDirection[1]);
        BuildReport(slot, onX ? ConditionRouting::At(m_effect, 0) : nullptr, minimum, centre,
                    maximum);
        return;
    }
    // Each held condition whose axis is X; the second only with two axes.
    for (uint32_t i = 0; i < std::min<uint32_t>(n, 2); ++i) {
        if (i == 1 && m_effect.cAxes < 2)
            break;
        // Conditions on other axes are skipped without a stop command; two on X are built one
        // after the other into the same slot.
        if (ConditionRouting::AxisOf(m_effect, i) == 0)
            BuildReport(slot, ConditionRouting::At(m_effect, i), minimum, centre, maximum);
    }
}

void CNativeEffect::StopJoystick() {
    // Playing is cleared even without a slot, so no later tick builds; with one, both axis reports
    // get the stop command.
    m_playing = 0;
    if (m_deviceSlot < 0)
        return;
    BuildReport(0, nullptr, 0, 0, 0);
    BuildReport(1, nullptr, 0, 0, 0);
}

void CNativeEffect::StopWheel() {
    m_playing = 0;
    if (m_deviceSlot >= 0)
        BuildReport(static_cast<uint32_t>(m_deviceSlot), nullptr, 0, 0, 0);
}
