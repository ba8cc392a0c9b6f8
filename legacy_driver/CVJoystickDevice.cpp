/*
 * Joystick devices run a CJoystickSimThread, and a failed allocation returns an empty pointer.
 */
#include "legacy_driver/CVJoystickDevice.hpp"

#include "legacy_driver/CJoystickSimThread.hpp"

#include <new>

std::unique_ptr<CSimThread> CVJoystickDevice::MakeSimThread() {
    return std::unique_ptr<CSimThread>(new (std::nothrow) CJoystickSimThread(this));
}
