#pragma once
#include <windows.h>

#include <dinput.h>

#include <cstdint>

// Which condition of a condition effect acts on which axis. Shared by every
// condition class; it reads only the conditions the effect really holds.
struct RoutedConditions {
    // Polar or cartesian-dominant routing: both axes are served, an axis
    // without condition is served "off". Per-axis routing: only the axes that
    // an axis entry names are served.
    bool dominant = false;
    bool servesX = false;
    bool servesY = false;
    bool hasX = false;
    bool hasY = false;
    DICONDITION x{};
    DICONDITION y{};
    // Index of the condition routed to each axis.
    uint32_t xIndex = 0;
    uint32_t yIndex = 0;
};

class ConditionRouting {
public:
    static constexpr uint32_t ConditionSize = sizeof(DICONDITION);

    // Number of conditions held (cbTypeSpecificParams / 24, 0 without block).
    static uint32_t Count(const DIEFFECT& effect);
    // Condition i, or null when the effect holds fewer.
    static DICONDITION* At(const DIEFFECT& effect, uint32_t i);
    // Scales coefficients and saturations by a gain per 10000 (a saturation
    // that ends at 0 becomes 10000).
    static void Rescale(const DIEFFECT& effect, uint32_t gain);
    // Polar angle of the effect (256ths of a circle) in whole degrees.
    static int32_t PolarDegrees(const DIEFFECT& effect);
    // Within 44 degrees of east or west.
    static bool EastWest(int32_t degrees);
    // 0 for X (axis instance 0), 1 for Y; X for a missing entry.
    static uint32_t AxisOf(const DIEFFECT& effect, uint32_t entry);
    static DICONDITION Mirror(const DICONDITION& condition);
    static RoutedConditions Route(const DIEFFECT& effect, bool mirror);

    // Average strength of the conditions in percent (0 to 100); 0 without
    // any condition.
    static uint32_t SpringLoad(const DIEFFECT& effect);
    static uint32_t DamperLoad(const DIEFFECT& effect);
};
