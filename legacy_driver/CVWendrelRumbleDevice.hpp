/*
 * Wendrel rumble pad: a rumble device for the Wendrel model that runs a CWendrelRumbleSimThread
 * and stops it on destruction.
 */
#pragma once
#include "legacy_driver/CKrandelRumbleSimThread.hpp"
#include "legacy_driver/CVRumbleDevice.hpp"

#include <new>

// The Wendrel rumble pad.
class CVWendrelRumbleDevice final : public CVRumbleDevice {
public:
    CVWendrelRumbleDevice() : CVRumbleDevice(DeviceModels::Wendrel) {}
    ~CVWendrelRumbleDevice() override { StopSimThread(); }

protected:
    // A failed allocation returns an empty pointer.
    std::unique_ptr<CSimThread> MakeSimThread() override {
        return std::unique_ptr<CSimThread>(new (std::nothrow) CWendrelRumbleSimThread(this));
    }
};
