/*
 * Makes Fennick a high-resolution wheel without init and release reports, and stops its thread on
 * destruction.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVHiResWheelDevice.hpp"

// The Fennick wheel.
class CVFennickWheelDevice final : public CVHiResWheelDevice {
public:
    CVFennickWheelDevice() : CVHiResWheelDevice(DeviceModels::Fennick, false) {}
    ~CVFennickWheelDevice() override { StopSimThread(); }
};
