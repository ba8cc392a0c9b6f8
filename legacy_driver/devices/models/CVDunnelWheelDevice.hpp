/*
 * Makes Dunnel a high-resolution wheel that sends init and release reports, and stops its thread
 * on destruction.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVHiResWheelDevice.hpp"

// The Dunnel wheel.
class CVDunnelWheelDevice final : public CVHiResWheelDevice {
public:
    CVDunnelWheelDevice() : CVHiResWheelDevice(DeviceModels::Dunnel, true) {}
    ~CVDunnelWheelDevice() override { StopSimThread(); }
};
