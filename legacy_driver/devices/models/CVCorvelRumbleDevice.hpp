/*
 * Binds the Corvel model to the rumble kind with a CCorvelRumbleSimThread. The destructor stops
 * that thread, which was built with this, before the base destructors run.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVRumbleDevice.hpp"
#include "legacy_driver/simulation/CKrandelRumbleSimThread.hpp"

#include <new>

// The Corvel rumble pad.
class CVCorvelRumbleDevice final : public CVRumbleDevice {
public:
    CVCorvelRumbleDevice() : CVRumbleDevice(DeviceModels::Corvel) {}
    ~CVCorvelRumbleDevice() override { StopSimThread(); }

protected:
    std::unique_ptr<CSimThread> MakeSimThread() override {
        // Allocation failure gives an empty pointer rather than an exception.
        return std::unique_ptr<CSimThread>(new (std::nothrow) CCorvelRumbleSimThread(this));
    }
};
