#pragma once
#include "legacy_driver/devices/CVForceDevice.hpp"

// The joystick kinds: X/Y force reports, native condition reports and the
// device's own centring spring.
class CVJoystickDevice : public CVForceDevice {
public:
    HRESULT SendConfig(uint32_t centringStrength, uint32_t centringEnabled) override = 0;

protected:
    using CVForceDevice::CVForceDevice;
    std::unique_ptr<CSimThread> MakeSimThread() override;
};
