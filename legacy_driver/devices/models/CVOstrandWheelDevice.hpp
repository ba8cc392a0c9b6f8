/*
 * Makes Ostrand a high-resolution wheel that sends init and release reports, and stops its thread
 * on destruction.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVHiResWheelDevice.hpp"

// The Ostrand wheel.
class CVOstrandWheelDevice final : public CVHiResWheelDevice {
public:
    CVOstrandWheelDevice() : CVHiResWheelDevice(DeviceModels::Ostrand, true) {}
    ~CVOstrandWheelDevice() override { StopSimThread(); }
};
