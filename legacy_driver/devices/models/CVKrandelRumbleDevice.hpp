/*
 * Binds the Krandel model to the rumble kind with a CKrandelRumbleSimThread. The destructor stops
 * that thread, which was built with this, before the base destructors run.
 */
#pragma once
#include "legacy_driver/devices/kinds/CVRumbleDevice.hpp"
#include "legacy_driver/simulation/CKrandelRumbleSimThread.hpp"

#include <new>

// The Krandel rumble pad.
class CVKrandelRumbleDevice final : public CVRumbleDevice {
public:
    CVKrandelRumbleDevice() : CVRumbleDevice(DeviceModels::Krandel) {}
    ~CVKrandelRumbleDevice() override { StopSimThread(); }

protected:
    std::unique_ptr<CSimThread> MakeSimThread() override {
        // Allocation failure gives an empty pointer rather than an exception.
        return std::unique_ptr<CSimThread>(new (std::nothrow) CKrandelRumbleSimThread(this));
    }
};
