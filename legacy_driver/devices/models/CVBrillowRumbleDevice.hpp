/*
 * Binds the Brillow model to the rumble kind with a CBrillowRumbleSimThread. The destructor stops
 * that thread, which was built with this, before the base destructors run.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVRumbleDevice.hpp"
#include "legacy_driver/simulation/CMirrickRumbleSimThread.hpp"

#include <new>

// The Brillow rumble pad.
class CVBrillowRumbleDevice final : public CVRumbleDevice {
public:
    CVBrillowRumbleDevice() : CVRumbleDevice(DeviceModels::Brillow) {}
    ~CVBrillowRumbleDevice() override { StopSimThread(); }

protected:
    std::unique_ptr<CSimThread> MakeSimThread() override {
        // Allocation failure gives an empty pointer rather than an exception.
        return std::unique_ptr<CSimThread>(new (std::nothrow) CBrillowRumbleSimThread(this));
    }
};
