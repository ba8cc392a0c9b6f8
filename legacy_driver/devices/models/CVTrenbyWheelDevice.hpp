/*
 * Makes Trenby a low-resolution wheel without init and release reports. Its config passes only the
 * centring strength to SendConfigF4F5.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVLowResWheelDevice.hpp"

// The Trenby wheel.
class CVTrenbyWheelDevice final : public CVLowResWheelDevice {
public:
    CVTrenbyWheelDevice() : CVLowResWheelDevice(DeviceModels::Trenby, false) {}
    ~CVTrenbyWheelDevice() override { StopSimThread(); }

    HRESULT SendConfig(uint32_t centringStrength, uint32_t /*centringEnabled*/) override {
        return SendConfigF4F5(centringStrength);
    }
};
