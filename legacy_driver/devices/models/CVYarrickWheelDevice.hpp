/*
 * Makes Yarrick a high-resolution wheel without init and release reports, and stops its thread on
 * destruction.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVHiResWheelDevice.hpp"

// The Yarrick wheel.
class CVYarrickWheelDevice final : public CVHiResWheelDevice {
public:
    CVYarrickWheelDevice() : CVHiResWheelDevice(DeviceModels::Yarrick, false) {}
    ~CVYarrickWheelDevice() override { StopSimThread(); }
};
