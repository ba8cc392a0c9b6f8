/*
 * Binds the Islind model to the flight-controller kind; the kind's destructor, not this class,
 * stops the thread.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVIslindStyleJoystickDevice.hpp"

// The Islind flight-controller joystick.
class CVIslindJoystickDevice final : public CVIslindStyleJoystickDevice {
public:
    CVIslindJoystickDevice() : CVIslindStyleJoystickDevice(DeviceModels::Islind) {}

    HRESULT SendConfig(uint32_t centringStrength, uint32_t centringEnabled) override;
};
