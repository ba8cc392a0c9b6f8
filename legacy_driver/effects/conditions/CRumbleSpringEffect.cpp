/*
 * Turns spring conditions into two rumble-motor forces computed on the host. Each Update resets
 * both forces and runs the base clock. While playing and past its start delay, mode 0 feeds the
 * routed conditions through ComputeRumble, and mode 1 moves a stored centre toward the offsets and
 * turns the remaining gap into force. ComputeRumble reads the bias, invert and swap settings from
 * the owner's device properties on every call.
 */
#include "legacy_driver/effects/conditions/CRumbleSpringEffect.hpp"

#include "legacy_driver/devices/CDeviceProperties.hpp"
#include "legacy_driver/devices/CVDevice.hpp"
#include "legacy_driver/effects/conditions/ConditionRouting.hpp"
#include "legacy_driver/math/MulDiv.hpp"
#include "legacy_driver/simulation/CSimThread.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// A missing owner or device gives null, so each setting accessor below falls back to 0.
CDeviceProperties* PropertiesOf(CSimThread* owner) {
    CVDevice* device = owner != nullptr ? owner->GetDevice() : nullptr;
    return device != nullptr ? device->GetProperties() : nullptr;
}

int32_t Sign(int32_t v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

} // namespace

// Any mode other than 0 or 1 becomes mode 0.
CRumbleSpringEffect::CRumbleSpringEffect(uint32_t springMode)
    : m_springMode(springMode >= 2 ? 0 : springMode) {
    m_forceKind = 1;
}

HRESULT CRumbleSpringEffect::SetParameters(uint32_t flags, const DIEFFECT* eff) {
    return SetConditionParameters(flags, eff);
}

uint8_t CRumbleSpringEffect::RumbleSpringBias0() {
    CDeviceProperties* p = PropertiesOf(m_owner);
    return p != nullptr ? p->GetRumbleSpringBias0() : 0;
}

uint8_t CRumbleSpringEffect::RumbleSpringBias1() {
    CDeviceProperties* p = PropertiesOf(m_owner);
    return p != nullptr ? p->GetRumbleSpringBias1() : 0;
}

uint32_t CRumbleSpringEffect::RumbleSpringInvert() {
    CDeviceProperties* p = PropertiesOf(m_owner);
    return p != nullptr ? p->GetRumbleSpringInvert() : 0;
}

uint32_t CRumbleSpringEffect::RumbleSpringSwap() {
    CDeviceProperties* p = PropertiesOf(m_owner);
    return p != nullptr ? p->GetRumbleSpringSwap() : 0;
}

uint32_t CRumbleSpringEffect::Update(const CElapsedTime* elapsed) {
    // ComputeRumble adds to the current force, so both forces are reset first; a stopped or
    // still-delayed effect reports 0 on both motors.
    m_forceX = 0;
    m_forceY = 0;
    CEffect::Update(elapsed);
    if (m_playing == 0 || m_remainingStartDelay != 0)
        return 1;
    if (m_springMode == 0) {
        // Routed with mirroring, so a single cartesian condition pointing negative is flipped
        // before use.
        const RoutedConditions routed = ConditionRouting::Route(m_effect, true);
        // The condition of the X axis drives force Y (the second motor), that
        // of the Y axis force X.
        ComputeRumble(0, routed.hasX ? &routed.x : nullptr);
        ComputeRumble(1, routed.hasY ? &routed.y : nullptr);
        m_forceX = std::clamp(m_forceX, -128, 127);
        m_forceY = std::clamp(m_forceY, -128, 127);
        return 1;
    }

    // Mode 1: the centre drifts toward the offset at 1/16 unit per ms.
    const int32_t strength = static_cast<int32_t>(ConditionRouting::SpringLoad(m_effect));
    const uint32_t n = ConditionRouting::Count(m_effect);
    int32_t tx = 0;
    int32_t ty = 0;
    const DICONDITION* first = ConditionRouting::At(m_effect, 0);
    // A single polar or two-axis cartesian condition is split by its direction; otherwise each of
    // up to two offsets targets its own axis, scaled so 10000 becomes 127.
    if (first != nullptr && n == 1 && (m_effect.dwFlags & DIEFF_POLAR) != 0) {
        const uint8_t angle =
            m_effect.rglDirection != nullptr ? static_cast<uint8_t>(m_effect.rglDirection[0]) : 0;
        SplitPolar(first->lOffset, angle, &tx, &ty, 127);
    } else if (first != nullptr && n == 1 && (m_effect.dwFlags & DIEFF_CARTESIAN) != 0 &&
               m_effect.cAxes >= 2) {
        SplitCartesian(first->lOffset, &tx, &ty, true, 127);
    } else {
        for (uint32_t i = 0; i < std::min<uint32_t>(n, 2); ++i) {
            if (i == 1 && m_effect.cAxes < 2)
                break;
            const int32_t v =
                Kestle::MulDiv(ConditionRouting::At(m_effect, i)->lOffset, 127, DI_FFNOMINALMAX);
            (ConditionRouting::AxisOf(m_effect, i) == 0 ? tx : ty) = v;
        }
    }
    if (m_centreX == tx && m_centreY == ty)
        return 1;
    const int32_t dx = m_centreX - tx;
    const int32_t dy = m_centreY - ty;
    // Capped at 0x7FFFFFFF so the cast stays non-negative; without elapsed time the centre stays
    // put.
    const auto t = static_cast<int32_t>(
        std::min<uint32_t>(elapsed != nullptr ? elapsed->milliseconds : 0, 0x7FFFFFFF));
    m_centreX -= Kestle::MulDiv(t, Sign(dx), 16);
    m_centreY -= Kestle::MulDiv(t, Sign(dy), 16);
    // Force uses the gap before this step: a gap of 20 at load 50 gives 20.
    m_forceX = Kestle::MulDiv(dx, strength, 50);
    m_forceY = Kestle::MulDiv(dy, strength, 50);
    return 1;
}

// Axis 0 writes m_forceY with bias 1, and axis 1 writes m_forceX with bias 0.
void CRumbleSpringEffect::ComputeRumble(uint32_t axis, const DICONDITION* condition) {
    int32_t& force = axis == 1 ? m_forceX : m_forceY;
    const int32_t bias = axis == 1 ? RumbleSpringBias0() : RumbleSpringBias1();
    if (condition == nullptr) {
        force = 0;
    } else {
        const auto gain = static_cast<int32_t>(std::min<DWORD>(m_effect.dwGain, DI_FFNOMINALMAX));
        const int32_t n =
            std::abs(Kestle::MulDiv(condition->lNegativeCoefficient, gain, DI_FFNOMINALMAX));
        const int32_t p =
            std::abs(Kestle::MulDiv(condition->lPositiveCoefficient, gain, DI_FFNOMINALMAX));
        // The offset maps to -256..256, and its sign picks the side: a non-negative offset uses
        // the negative coefficient and saturation.
        const int32_t o = Kestle::MulDiv(condition->lOffset, 256, DI_FFNOMINALMAX);
        int32_t v = 0;
        uint32_t s = 0;
        if (o >= 0) {
            v = Kestle::MulDiv(o, n, DI_FFNOMINALMAX);
            s = condition->dwNegativeSaturation;
        } else {
            v = Kestle::MulDiv(-o, p, DI_FFNOMINALMAX);
            s = condition->dwPositiveSaturation;
        }
        // Level is 0..255. Example: offset 5000, negative coefficient 10000, gain 10000 and
        // saturation 10000 give o 128, v 128 and level 128.
        const int32_t level =
            std::min({v,
                      Kestle::MulDiv(static_cast<int32_t>(std::min<uint32_t>(s, 0x7FFFFFFF)), 255,
                                     DI_FFNOMINALMAX),
                      255});
        // The bias is added when exactly one of positive level and inversion holds; otherwise it
        // is subtracted.
        const bool inverted = RumbleSpringInvert() != 0;
        if ((level > 0) != inverted)
            force = force + bias + level;
        else
            force = force - bias + level;
    }
    if (RumbleSpringSwap() != 0)
        std::swap(m_forceX, m_forceY);
}
