/*
 * Fennick wheel: a high-resolution wheel built with false, stopping its thread on destruction.
 */
#pragma once
#include "legacy_driver/CVHiResWheelDevice.hpp"

// The Fennick wheel.
class CVFennickWheelDevice final : public CVHiResWheelDevice {
public:
    CVFennickWheelDevice() : CVHiResWheelDevice(DeviceModels::Fennick, false) {}
    ~CVFennickWheelDevice() override { StopSimThread(); }
};
