/*
 * Makes Gorsley a high-resolution wheel without init and release reports, and stops its thread on
 * destruction.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVHiResWheelDevice.hpp"

// The Gorsley wheel.
class CVGorsleyWheelDevice final : public CVHiResWheelDevice {
public:
    CVGorsleyWheelDevice() : CVHiResWheelDevice(DeviceModels::Gorsley, false) {}
    ~CVGorsleyWheelDevice() override { StopSimThread(); }
};
