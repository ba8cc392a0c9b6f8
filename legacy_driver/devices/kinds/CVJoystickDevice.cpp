/*
 * Creates the joystick simulation thread; a failed allocation gives an empty pointer.
 */
#include "legacy_driver/devices/kinds/CVJoystickDevice.hpp"

#include "legacy_driver/simulation/CJoystickSimThread.hpp"

#include <new>

std::unique_ptr<CSimThread> CVJoystickDevice::MakeSimThread() {
    return std::unique_ptr<CSimThread>(new (std::nothrow) CJoystickSimThread(this));
}
