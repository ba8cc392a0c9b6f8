/*
 * Reads the conditions an effect holds, decides the axis each acts on, rescales them by a gain and
 * rates their strength. Every read of the condition block goes through At, which is bounded by
 * Count. Route uses one of three layouts: a single polar condition, a single cartesian condition
 * on two axes, or up to two conditions each placed by its axis entry. SpringLoad and DamperLoad
 * reduce the conditions to a percentage through AverageLoad.
 */
#include "legacy_driver/effects/conditions/ConditionRouting.hpp"

#include "legacy_driver/math/MulDiv.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Capped at 10000 so scaling per 10000 never enlarges a value.
int32_t Gain(DWORD gain) {
    return static_cast<int32_t>(std::min<DWORD>(gain, DI_FFNOMINALMAX));
}

uint32_t Saturation(DWORD saturation, uint32_t gain) {
    const int32_t scaled =
        Kestle::MulDiv(static_cast<int32_t>(std::min<DWORD>(saturation, 0x7FFFFFFF)),
                       static_cast<int32_t>(std::min<uint32_t>(gain, 0x7FFFFFFF)), DI_FFNOMINALMAX);
    const uint32_t limited = std::min<uint32_t>(static_cast<uint32_t>(scaled), DI_FFNOMINALMAX);
    // Example: 10000 at gain 5000 gives 5000, while 0 at any gain becomes 10000.
    return limited == 0 ? DI_FFNOMINALMAX : limited;
}

// Average of a per-condition strength (0 to 20000 for full force both ways)
// over the conditions held, in percent; 0 without any condition.
template <typename Strength>
uint32_t AverageLoad(uint32_t n, const DIEFFECT& effect, Strength strength) {
    if (n == 0)
        return 0;
    const int32_t g = Gain(effect.dwGain);
    int64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += strength(*ConditionRouting::At(effect, i), g);
    // One condition of strength 20000 gives 100; a negative result is held at 0.
    return static_cast<uint32_t>(std::max(0, Kestle::DivideRounded(sum * 100, int64_t{n} * 20000)));
}

} // namespace

uint32_t ConditionRouting::Count(const DIEFFECT& effect) {
    if (effect.lpvTypeSpecificParams == nullptr)
        return 0;
    // A trailing partial condition is dropped: 48 or 50 bytes both give 2.
    return effect.cbTypeSpecificParams / ConditionSize;
}

DICONDITION* ConditionRouting::At(const DIEFFECT& effect, uint32_t i) {
    if (i >= Count(effect))
        return nullptr;
    return static_cast<DICONDITION*>(effect.lpvTypeSpecificParams) + i;
}

void ConditionRouting::Rescale(const DIEFFECT& effect, uint32_t gain) {
    // Not capped at 10000, so coefficients may grow and are then clamped to ±10000. Conditions
    // change in place, so a second call scales again.
    const auto g = static_cast<int32_t>(std::min<uint32_t>(gain, 0x7FFFFFFF));
    for (uint32_t i = 0; i < Count(effect); ++i) {
        DICONDITION& c = *At(effect, i);
        c.dwPositiveSaturation = Saturation(c.dwPositiveSaturation, gain);
        c.dwNegativeSaturation = Saturation(c.dwNegativeSaturation, gain);
        c.lPositiveCoefficient =
            std::clamp(Kestle::MulDiv(c.lPositiveCoefficient, g, DI_FFNOMINALMAX), -DI_FFNOMINALMAX,
                       DI_FFNOMINALMAX);
        c.lNegativeCoefficient =
            std::clamp(Kestle::MulDiv(c.lNegativeCoefficient, g, DI_FFNOMINALMAX), -DI_FFNOMINALMAX,
                       DI_FFNOMINALMAX);
    }
}

int32_t ConditionRouting::PolarDegrees(const DIEFFECT& effect) {
    if (effect.rglDirection == nullptr || effect.cAxes == 0)
        return 0;
    // Only the low byte counts: 64 gives 90 degrees and 192 gives 270.
    const auto angle = static_cast<int32_t>(effect.rglDirection[0] & 0xFF);
    return angle * 360 / 256;
}

bool ConditionRouting::EastWest(int32_t degrees) {
    // Example: 0 and 180 degrees fall outside both bands and go to Y.
    return (degrees >= 46 && degrees <= 134) || (degrees >= 226 && degrees <= 314);
}

uint32_t ConditionRouting::AxisOf(const DIEFFECT& effect, uint32_t entry) {
    if (effect.rgdwAxes == nullptr || entry >= effect.cAxes)
        return 0;
    // Bits 8..23 hold the axis instance; any non-zero instance means Y.
    return ((effect.rgdwAxes[entry] >> 8) & 0xFFFF) == 0 ? 0 : 1;
}

DICONDITION ConditionRouting::Mirror(const DICONDITION& condition) {
    // The offset changes sign and the sides trade coefficients and saturations; the dead band is
    // kept.
    DICONDITION m = condition;
    m.lOffset = -condition.lOffset;
    std::swap(m.lPositiveCoefficient, m.lNegativeCoefficient);
    std::swap(m.dwPositiveSaturation, m.dwNegativeSaturation);
    return m;
}

RoutedConditions ConditionRouting::Route(const DIEFFECT& effect, bool mirror) {
    RoutedConditions r;
    const uint32_t n = Count(effect);
    const bool polar = (effect.dwFlags & DIEFF_POLAR) != 0;
    const bool cartesian = (effect.dwFlags & DIEFF_CARTESIAN) != 0;
    // Serves both axes but fills only one: angle byte 64 (90 degrees) goes to X, and 0 goes to Y.
    // The indices stay 0.
    if (n == 1 && polar) {
        r.dominant = r.servesX = r.servesY = true;
        if (EastWest(PolarDegrees(effect))) {
            r.hasX = true;
            r.x = *At(effect, 0);
        } else {
            r.hasY = true;
            r.y = *At(effect, 0);
        }
        return r;
    }
    if (n == 1 && cartesian && effect.cAxes >= 2 && effect.rglDirection != nullptr) {
        r.dominant = r.servesX = r.servesY = true;
        const LONG dx = effect.rglDirection[0];
        const LONG dy = effect.rglDirection[1];
        // Ties go to Y. Direction (-3, 1) picks X, and with mirror set the condition is flipped
        // because -3 is negative.
        const bool onX = std::labs(dx) > std::labs(dy);
        DICONDITION c = *At(effect, 0);
        if (mirror && (onX ? dx : dy) < 0)
            c = Mirror(c);
        if (onX) {
            r.hasX = true;
            r.x = c;
        } else {
            r.hasY = true;
            r.y = c;
        }
        return r;
    }
    // Per axis: condition i on the axis of axis entry i; condition 1 only
    // when the effect has two axes and really holds a second condition.
    for (uint32_t i = 0; i < std::min<uint32_t>(n, 2); ++i) {
        if (i == 1 && effect.cAxes < 2)
            break;
        // A second condition on the same axis overwrites the first, and the index records it.
        if (AxisOf(effect, i) == 0) {
            r.servesX = r.hasX = true;
            r.x = *At(effect, i);
            r.xIndex = i;
        } else {
            r.servesY = r.hasY = true;
            r.y = *At(effect, i);
            r.yIndex = i;
        }
    }
    return r;
}

// Coefficients 5000 per side with saturations 10000 at gain 10000 give 10000 per condition, so a
// load of 50.
uint32_t ConditionRouting::SpringLoad(const DIEFFECT& effect) {
    // Each side's coefficient, limited by its saturation at the effect gain.
    return AverageLoad(Count(effect), effect, [](const DICONDITION& c, int32_t g) {
        const int32_t ns = std::abs(
            Kestle::MulDiv(static_cast<int32_t>(c.dwNegativeSaturation), g, DI_FFNOMINALMAX));
        const int32_t ps = std::abs(
            Kestle::MulDiv(static_cast<int32_t>(c.dwPositiveSaturation), g, DI_FFNOMINALMAX));
        return std::min<int64_t>(std::labs(c.lNegativeCoefficient), ns) +
               std::min<int64_t>(std::labs(c.lPositiveCoefficient), ps);
    });
}

uint32_t ConditionRouting::DamperLoad(const DIEFFECT& effect) {
    // Each side's coefficient at the effect gain.
    return AverageLoad(Count(effect), effect, [](const DICONDITION& c, int32_t g) {
        // Saturations play no part: coefficients 10000 per side at gain 5000 give a load of 50.
        return int64_t{std::abs(Kestle::MulDiv(c.lPositiveCoefficient, g, DI_FFNOMINALMAX))} +
               std::abs(Kestle::MulDiv(c.lNegativeCoefficient, g, DI_FFNOMINALMAX));
    });
}
