#pragma once

#include "support/IDeviceTree.hpp"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// What DllRegisterServer and DllUnregisterServer do: the class keys of the
// two classes, the OEM force-feedback binding of the supported wheels, and
// the restart of those wheels so DirectInput picks the binding up.
class VxpRegistration {
public:
    // The supported wheels' hardware ids ("VID_xxxx&PID_xxxx", upper-case hex).
    static std::vector<std::wstring> wheel_ids();

    // stop_root stops the library root and waits for its device manager to
    // shut down; it runs last, whatever the registry work gave. S_OK only
    // when every class key and value was written.
    static HRESULT register_server(Norv::IDeviceTree& tree, HMODULE module,
                                   const std::function<void()>& stop_root);
    // Removes the effect-driver class keys; the presence class and the OEM
    // entries stay.
    static HRESULT unregister_server(const std::function<void()>& stop_root);
};
