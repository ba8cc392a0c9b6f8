/*
 * Binds the Mirrick model to the rumble kind with a CMirrickRumbleSimThread. The destructor stops
 * that thread, which was built with this, before the base destructors run.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVRumbleDevice.hpp"
#include "legacy_driver/simulation/CMirrickRumbleSimThread.hpp"

#include <new>

// The Mirrick rumble pad.
class CVMirrickRumbleDevice final : public CVRumbleDevice {
public:
    CVMirrickRumbleDevice() : CVRumbleDevice(DeviceModels::Mirrick) {}
    ~CVMirrickRumbleDevice() override { StopSimThread(); }

protected:
    std::unique_ptr<CSimThread> MakeSimThread() override {
        // Allocation failure gives an empty pointer rather than an exception.
        return std::unique_ptr<CSimThread>(new (std::nothrow) CMirrickRumbleSimThread(this));
    }
};
