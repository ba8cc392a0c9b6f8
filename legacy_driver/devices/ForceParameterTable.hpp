#pragma once
#include "legacy_driver/devices/CDeviceProperties.hpp"

#include <cstdint>

// The settings of SetForceParameter / GetForceParameter, one row a selector:
// which device kinds take it, the largest value a caller may set, how it is
// read and written in the device properties, and what a device without
// properties answers.
struct ForceParameterRow {
    enum class Kinds { All, NotRumble, RumbleOnly };

    uint32_t selector;
    Kinds kinds;
    uint32_t limit;
    uint32_t (*get)(const CDeviceProperties& properties);
    void (*set)(CDeviceProperties& properties, uint32_t value);
    uint32_t defaultValue;

    bool TakenBy(bool rumble) const {
        return kinds == Kinds::All || (kinds == Kinds::RumbleOnly) == rumble;
    }
};

// The row of a selector that a device of the given kind takes; null for a
// selector it does not know.
const ForceParameterRow* FindForceParameter(uint32_t selector, bool rumble);
