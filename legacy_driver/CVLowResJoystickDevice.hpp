#pragma once
#include "legacy_driver/CVJoystickDevice.hpp"

// The low-resolution joystick: their springs and dampers are played by the device.
class CVLowResJoystickDevice : public CVJoystickDevice {
protected:
    using CVJoystickDevice::CVJoystickDevice;
    NewEffect MakeEffect(uint32_t type) override;
};
