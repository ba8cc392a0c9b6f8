#pragma once
#include "legacy_driver/devices/CVForceDevice.hpp"

// The flight-controller joystick kind: one combined report carries forces,
// centring and condition records; a feature report hands the stick back to
// its own centring when the device is let go.
class CVIslindStyleJoystickDevice : public CVForceDevice {
public:
    ~CVIslindStyleJoystickDevice() override;
    HRESULT SendConfig(uint32_t centringStrength, uint32_t centringEnabled) override = 0;

protected:
    using CVForceDevice::CVForceDevice;
    std::unique_ptr<CSimThread> MakeSimThread() override;
    ConditionFamily Conditions() const override { return ConditionFamily::IslindStyle; }
    bool DropThreadOnFailedInit() const override { return false; }
    void BeforeThreadStops() override;
};
