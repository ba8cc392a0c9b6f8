/*
 * Ostrand wheel: a high-resolution wheel built with true, stopping its thread on destruction.
 */
#pragma once
#include "legacy_driver/CVHiResWheelDevice.hpp"

// The Ostrand wheel.
class CVOstrandWheelDevice final : public CVHiResWheelDevice {
public:
    CVOstrandWheelDevice() : CVHiResWheelDevice(DeviceModels::Ostrand, true) {}
    ~CVOstrandWheelDevice() override { StopSimThread(); }
};
