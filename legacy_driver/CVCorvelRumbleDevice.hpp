/*
 * Corvel rumble pad: a rumble device for the Corvel model that runs a CCorvelRumbleSimThread and
 * stops it on destruction.
 */
#pragma once
#include "legacy_driver/CKrandelRumbleSimThread.hpp"
#include "legacy_driver/CVRumbleDevice.hpp"

#include <new>

// The Corvel rumble pad.
class CVCorvelRumbleDevice final : public CVRumbleDevice {
public:
    CVCorvelRumbleDevice() : CVRumbleDevice(DeviceModels::Corvel) {}
    ~CVCorvelRumbleDevice() override { StopSimThread(); }

protected:
    // A failed allocation returns an empty pointer.
    std::unique_ptr<CSimThread> MakeSimThread() override {
        return std::unique_ptr<CSimThread>(new (std::nothrow) CCorvelRumbleSimThread(this));
    }
};
