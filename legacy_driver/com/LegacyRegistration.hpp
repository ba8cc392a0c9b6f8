#pragma once
#include "support/IDeviceTree.hpp"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// Registration of the legacy driver: the class keys of its 19 classes and the
// binding of the legacy-mode wheels to the legacy wheel class.
class LegacyRegistration {
public:
    static constexpr DWORD PathCapacity = MAX_PATH;

    // The module's full path, or none when it does not fit the capacity (a
    // truncated path would register a file that does not exist).
    static std::optional<std::wstring> ModulePath(HMODULE module, DWORD capacity = PathCapacity);
    // The hardware ids of the legacy-mode wheels ("VID_xxxx&PID_xxxx").
    static std::vector<std::wstring> LegacyWheelIds();

    // One class key with its InProcServer32 subkey; false when the class id
    // cannot be turned into text or the module path cannot be read.
    static bool RegisterClassKey(const CLSID& clsid, const wchar_t* friendlyName,
                                 const std::wstring& modulePath);

    static HRESULT Register(Norv::IDeviceTree& tree, HMODULE module);
    static HRESULT Unregister();
};
