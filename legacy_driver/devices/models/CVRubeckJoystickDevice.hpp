/*
 * Makes Rubeck a low-resolution joystick. Its config passes only the centring strength to
 * SendConfigF4F5, and its destructor stops the thread.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVLowResJoystickDevice.hpp"

// The Rubeck joystick.
class CVRubeckJoystickDevice final : public CVLowResJoystickDevice {
public:
    CVRubeckJoystickDevice() : CVLowResJoystickDevice(DeviceModels::Rubeck) {}
    ~CVRubeckJoystickDevice() override { StopSimThread(); }

    HRESULT SendConfig(uint32_t centringStrength, uint32_t /*centringEnabled*/) override {
        return SendConfigF4F5(centringStrength);
    }
};
