/*
 * Makes Haskel a low-resolution wheel with init and release reports. Its config passes only the
 * centring strength to SendConfigF4F5 and ignores the enabled flag.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVLowResWheelDevice.hpp"

// The Haskel wheel.
class CVHaskelWheelDevice final : public CVLowResWheelDevice {
public:
    CVHaskelWheelDevice() : CVLowResWheelDevice(DeviceModels::Haskel, true) {}
    ~CVHaskelWheelDevice() override { StopSimThread(); }

    HRESULT SendConfig(uint32_t centringStrength, uint32_t /*centringEnabled*/) override {
        return SendConfigF4F5(centringStrength);
    }
};
