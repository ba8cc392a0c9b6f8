#pragma once
#include "legacy_driver/CVJoystickDevice.hpp"

// The high-resolution joysticks: their springs and dampers are played by the device.
class CVHiResJoystickDevice : public CVJoystickDevice {
protected:
    using CVJoystickDevice::CVJoystickDevice;
    NewEffect MakeEffect(uint32_t type) override;
};
