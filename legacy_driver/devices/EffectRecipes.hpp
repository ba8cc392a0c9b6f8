#pragma once
#include "legacy_driver/devices/CDeviceProperties.hpp"
#include "legacy_driver/effects/CEffect.hpp"

#include <cstdint>

class CVForceDevice;

// The condition effects (spring 7, dampers 8 to 10) differ per device kind;
// every kind makes the same forces (0 to 6, custom 256).
enum class ConditionFamily {
    None,
    LowResJoystick,
    HiResJoystick,
    LowResWheel,
    HiResWheel,
    // A high-resolution wheel whose dampers are computed on the host.
    OstrandWheel,
    IslindStyle,
    Rumble,
};

// How a device makes the effect of a DirectInput type: the object, the
// device property it takes its gain from, and whether the effect reaches the
// device's simulation thread itself.
struct EffectRecipe {
    uint32_t firstType;
    uint32_t lastType;
    // ConditionFamily::None: every device kind.
    ConditionFamily family;
    // Null when out of memory.
    CEffect* (*make)(const CVForceDevice& device);
    const uint32_t* (CDeviceProperties::*gainSource)() const;
    bool withOwner;
};

// The recipe of an effect type on a device of the given family; null for a
// type the device does not make.
const EffectRecipe* FindEffectRecipe(uint32_t type, ConditionFamily family);
