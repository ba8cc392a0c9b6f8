/*
 * Computes a spring force per axis on the host from the owner's axis positions and raw
 * calibration. SetParameters recomputes dead-band edges when the shared setter reports a rescale,
 * then runs a zero-time Update so the forces apply at once. Update hands each axis its routed
 * condition and the edges of that condition's index. AxisForce maps the position to -10000..10000
 * through Position and pushes back only outside the dead band.
 */
#include "legacy_driver/effects/conditions/CSimulatedSpringEffect.hpp"

#include "legacy_driver/effects/conditions/ConditionRouting.hpp"
#include "legacy_driver/math/MulDiv.hpp"
#include "legacy_driver/simulation/CSimThread.hpp"

#include <algorithm>

CSimulatedSpringEffect::CSimulatedSpringEffect() {
    m_forceKind = 0;
}

HRESULT CSimulatedSpringEffect::SetParameters(uint32_t flags, const DIEFFECT* eff) {
    bool rescaled = false;
    const HRESULT result = SetConditionParameters(flags, eff, &rescaled);
    if (rescaled) {
        for (uint32_t i = 0; i < 2; ++i) {
            if (const DICONDITION* c = ConditionRouting::At(m_effect, i)) {
                // The dead band is split around the offset: offset 1000 with dead band 400 gives
                // edges 800 and 1200.
                m_lower[i] = c->lOffset - c->lDeadBand / 2;
                m_upper[i] = c->lOffset + c->lDeadBand / 2;
            }
        }
    }
    const CElapsedTime none{0};
    Update(&none);
    return result;
}

uint32_t CSimulatedSpringEffect::Update(const CElapsedTime* elapsed) {
    CEffect::Update(elapsed);
    if (m_playing == 0 || m_remainingStartDelay != 0)
        return 1;
    const RoutedConditions routed = ConditionRouting::Route(m_effect, false);
    // Edges follow the routed condition's index, not the axis; a single polar or cartesian
    // condition uses pair 0.
    m_forceX = routed.hasX
                   ? AxisForce(0, routed.x, m_lower[routed.xIndex & 1], m_upper[routed.xIndex & 1])
                   : 0;
    m_forceY = routed.hasY
                   ? AxisForce(1, routed.y, m_lower[routed.yIndex & 1], m_upper[routed.yIndex & 1])
                   : 0;
    // A zero X force would read as "no force" to the device.
    if (m_forceX == 0)
        m_forceX = 1;
    return 1;
}

int32_t CSimulatedSpringEffect::AxisForce(uint32_t axis, const DICONDITION& condition,
                                          int32_t lower, int32_t upper) {
    if (m_owner == nullptr)
        return 0;
    // X holds entries 0..2 and Y entries 3..5, each as minimum, centre, maximum.
    uint32_t calibration[6] = {};
    m_owner->GetRawCalibration(calibration);
    const uint32_t base = axis == 0 ? 0 : 3;
    const uint32_t minimum = calibration[base];
    const uint32_t centre = calibration[base + 1];
    const uint32_t maximum = calibration[base + 2];
    const uint32_t p = axis == 0 ? m_owner->GetXPosition() : m_owner->GetYPosition();
    const int32_t n = Position(p, minimum, centre, maximum);
    int32_t c = 0;
    int32_t d = 0;
    uint32_t s = 0;
    // Inside [lower, upper] there is no force; outside, d is the distance past the nearer edge.
    if (n < lower) {
        c = condition.lNegativeCoefficient;
        d = n - lower;
        s = condition.dwNegativeSaturation;
    } else if (n > upper) {
        c = condition.lPositiveCoefficient;
        d = n - upper;
        s = condition.dwPositiveSaturation;
    } else {
        return 0;
    }
    const auto gain = static_cast<int32_t>(std::min<DWORD>(m_effect.dwGain, DI_FFNOMINALMAX));
    const int64_t limit = std::min<uint32_t>(s, 0x7FFFFFFF);
    // Example: n 5000 with default edges gives d 4999. With coefficient and gain 10000 that is
    // 19996, which a saturation of 10000 clamps to 10000, then 127.
    const int64_t f = std::clamp<int64_t>(
        Kestle::DivideRounded(int64_t{4} * d * Kestle::MulDiv(c, gain, DI_FFNOMINALMAX),
                              DI_FFNOMINALMAX),
        -limit, limit);
    return Kestle::MulDiv(static_cast<int32_t>(f), 127, DI_FFNOMINALMAX);
}

int32_t CSimulatedSpringEffect::Position(uint32_t p, uint32_t minimum, uint32_t centre,
                                         uint32_t maximum) {
    // Each half scales by its own span. With 0, 128, 255: p 255 gives about 9845, and p 0 about
    // -9846.
    p = std::max(p, minimum);
    p = std::min(p, maximum);
    const uint32_t r = p >= centre ? maximum - centre : centre - minimum;
    // The guard and the division use the same divisor.
    const uint32_t divisor = r + 2;
    if (divisor == 0)
        return 0;
    return Kestle::DivideRounded(int64_t{static_cast<int32_t>(p - centre)} * DI_FFNOMINALMAX,
                                 int64_t{divisor});
}
