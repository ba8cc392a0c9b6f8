#pragma once
#include "legacy_driver/system/IHidApi.hpp"
#include "legacy_driver/system/IJoystickLocator.hpp"

// Where the legacy input reaches DirectInput and hid.dll: the system
// implementations, unless a test program has put its own in place for the
// lifetime of an Override (made before any device and destroyed after all).
class SystemServices {
public:
    static IJoystickLocator& JoystickLocator();
    static IHidApi& HidApi();

    class Override {
    public:
        Override(IJoystickLocator& locator, IHidApi& hid);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        IJoystickLocator* m_previousLocator;
        IHidApi* m_previousHid;
    };
};
