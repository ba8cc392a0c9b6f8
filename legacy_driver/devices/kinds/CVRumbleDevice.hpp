#pragma once
#include "legacy_driver/devices/CVForceDevice.hpp"

// The rumble pads: forces drive the two motors; a spring turns into motor
// strength, dampers play silently. The models differ in their reports only.
class CVRumbleDevice : public CVForceDevice {
public:
    uint32_t GetRumbleSpringMode() const { return m_rumbleSpringMode; }

protected:
    using CVForceDevice::CVForceDevice;
    ConditionFamily Conditions() const override { return ConditionFamily::Rumble; }
    bool IsRumble() const override { return true; }

private:
    // Mode 0: the spring's conditions drive the motors.
    uint32_t m_rumbleSpringMode = 0;
};
