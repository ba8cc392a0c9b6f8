/*
 * Makes Ulmaric a high-resolution joystick. Its config passes only the centring strength to
 * SendConfigF4F5, and its destructor stops the thread.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVHiResJoystickDevice.hpp"

// The Ulmaric joystick.
class CVUlmaricJoystickDevice final : public CVHiResJoystickDevice {
public:
    CVUlmaricJoystickDevice() : CVHiResJoystickDevice(DeviceModels::Ulmaric) {}
    ~CVUlmaricJoystickDevice() override { StopSimThread(); }

    HRESULT SendConfig(uint32_t centringStrength, uint32_t /*centringEnabled*/) override {
        return SendConfigF4F5(centringStrength);
    }
};
