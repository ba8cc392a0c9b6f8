/*
 * Declares the locator whose Locate fills `found` on success and answers E_FAIL for an unknown
 * joystick id.
 */
#pragma once
#include "legacy_driver/system/IJoystickLocator.hpp"

// IJoystickLocator over DirectInput 8 and SetupAPI.
class DirectInputJoystickLocator final : public IJoystickLocator {
public:
    HRESULT Locate(HINSTANCE instance, uint16_t joystickId,
                   std::unique_ptr<ILocatedJoystick>& found) override;
};
