#pragma once
#include "legacy_driver/devices/kinds/CVJoystickDevice.hpp"

// The high-resolution joysticks: their springs and dampers are played by the device.
class CVHiResJoystickDevice : public CVJoystickDevice {
protected:
    using CVJoystickDevice::CVJoystickDevice;
    ConditionFamily Conditions() const override { return ConditionFamily::HiResJoystick; }
};
