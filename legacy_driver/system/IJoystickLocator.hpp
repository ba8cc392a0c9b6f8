#pragma once
#include <windows.h>

#include <dinput.h>

#include <memory>
#include <string>

// A DirectInput joystick that was found for a joystick id. It keeps the
// DirectInput objects that found it until it is destroyed.
class ILocatedJoystick {
public:
    virtual ~ILocatedJoystick() = default;

    // The device path of the joystick's HID interface (DIPROP_GUIDANDPATH).
    virtual std::wstring HidPath() const = 0;
    virtual GUID ContainerId() const = 0;
    // DIPROP_CALIBRATION of the axis at a DIJOYSTATE offset (0 X, 4 Y); the
    // result of the read is returned as DirectInput gives it.
    virtual HRESULT ReadCalibration(DWORD axisOffset, DIPROPCAL& calibration) = 0;
};

// Finds the force-feedback game controller that DirectInput lists under a
// joystick id and prepares it for reading (joystick data format).
class IJoystickLocator {
public:
    virtual ~IJoystickLocator() = default;

    // On success (the result of setting the data format) `found` holds the
    // joystick; on failure it is empty and the result says why: E_FAIL when
    // no joystick has the id.
    virtual HRESULT Locate(HINSTANCE instance, uint16_t joystickId,
                           std::unique_ptr<ILocatedJoystick>& found) = 0;
};
