#pragma once
#include "legacy_driver/devices/kinds/CVJoystickDevice.hpp"

// The low-resolution joystick: their springs and dampers are played by the device.
class CVLowResJoystickDevice : public CVJoystickDevice {
protected:
    using CVJoystickDevice::CVJoystickDevice;
    ConditionFamily Conditions() const override { return ConditionFamily::LowResJoystick; }
};
