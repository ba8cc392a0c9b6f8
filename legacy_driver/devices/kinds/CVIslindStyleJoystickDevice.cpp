/*
 * Gives the flight-controller kind its Islind simulation thread. On destruction it sends a
 * two-byte feature report while the thread still runs, then stops the thread.
 */
#include "legacy_driver/devices/kinds/CVIslindStyleJoystickDevice.hpp"

#include "legacy_driver/simulation/CIslindSimThread.hpp"
#include "legacy_driver/system/SystemServices.hpp"

#include <new>

CVIslindStyleJoystickDevice::~CVIslindStyleJoystickDevice() {
    BeforeThreadStops();
    StopSimThread();
}

std::unique_ptr<CSimThread> CVIslindStyleJoystickDevice::MakeSimThread() {
    // A failed allocation gives an empty pointer instead of throwing.
    return std::unique_ptr<CSimThread>(new (std::nothrow) CIslindSimThread(this));
}

void CVIslindStyleJoystickDevice::BeforeThreadStops() {
    if (!m_input)
        return;
    HANDLE device = GetHidHandle();
    if (device == INVALID_HANDLE_VALUE)
        return;
    BYTE feature[2] = {0x04, 0x04};
    SystemServices::HidApi().SetFeature(device, feature, sizeof feature);
}
