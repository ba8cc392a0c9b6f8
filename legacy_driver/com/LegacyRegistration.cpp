#include "legacy_driver/com/LegacyRegistration.hpp"

#include "legacy_driver/com/LegacyClassTable.hpp"
#include "legacy_driver/devices/DeviceModels.hpp"
#include "support/DeviceRegistration.hpp"
#include "support/RegistryEntry.hpp"
#include "support/WideStrings.hpp"

#include <objbase.h>

#include <cwchar>

namespace {

const wchar_t ClassesPath[] = L"SOFTWARE\\Classes\\CLSID";

// The class id as braced text, freed with CoTaskMemFree.
class ClsidText {
public:
    explicit ClsidText(const CLSID& clsid) {
        if (FAILED(StringFromCLSID(clsid, &m_text)))
            m_text = nullptr;
    }
    ~ClsidText() { CoTaskMemFree(m_text); }
    ClsidText(const ClsidText&) = delete;
    ClsidText& operator=(const ClsidText&) = delete;

    const wchar_t* get() const { return m_text; }

private:
    LPOLESTR m_text = nullptr;
};

} // namespace

std::optional<std::wstring> LegacyRegistration::ModulePath(HMODULE module, DWORD capacity) {
    if (capacity == 0)
        return std::nullopt;
    std::wstring path(capacity, L'\0');
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetModuleFileNameW(module, path.data(), capacity);
    // A path that filled the whole buffer was cut short.
    if (length == 0 || length >= capacity || GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    path.resize(length);
    return path;
}

std::vector<std::wstring> LegacyRegistration::LegacyWheelIds() {
    std::vector<std::wstring> ids;
    for (const uint16_t product : DeviceModels::LegacyModeWheelProducts)
        ids.push_back(Norv::format_wide(L"VID_%04X&PID_%04X", unsigned{DeviceModels::VendorId},
                                        unsigned{product}));
    return ids;
}

bool LegacyRegistration::RegisterClassKey(const CLSID& clsid, const wchar_t* friendlyName,
                                          const std::wstring& modulePath) {
    const ClsidText text(clsid);
    if (text.get() == nullptr)
        return false;
    const std::wstring keyPath = std::wstring(ClassesPath) + L"\\" + text.get();
    Norv::RegistryEntry key;
    key.create(HKEY_LOCAL_MACHINE, keyPath, KEY_ALL_ACCESS);
    key.write_value(L"", Norv::RegistryValue{std::wstring(friendlyName)});
    Norv::RegistryEntry server;
    server.create(HKEY_LOCAL_MACHINE, keyPath + L"\\InProcServer32", KEY_ALL_ACCESS);
    server.write_value(L"", Norv::RegistryValue{modulePath});
    server.write_value(L"ThreadingModel", Norv::RegistryValue{std::wstring(L"Both")});
    return true;
}

HRESULT LegacyRegistration::Register(Norv::IDeviceTree& tree, HMODULE module) {
    const std::optional<std::wstring> path = ModulePath(module);
    bool complete = path.has_value();
    if (complete) {
        for (const auto& entry : LegacyClassTable::Entries()) {
            if (!RegisterClassKey(entry.clsid, entry.friendlyName, *path)) {
                complete = false;
                break;
            }
        }
    }
    if (!complete)
        return S_FALSE;
    const std::vector<std::wstring> ids = LegacyWheelIds();
    Norv::delete_user_oem_joystick_keys(ids);
    Norv::remove_devices_with_hardware_ids(tree, ids);
    Norv::reenumerate_device_tree(tree);
    Norv::write_oem_force_feedback_clsid(
        LegacyClassTable::Entries()[LegacyClassTable::LegacyWheelIndex].clsid, ids);
    return S_OK;
}

HRESULT LegacyRegistration::Unregister() {
    for (const auto& entry : LegacyClassTable::Entries()) {
        const ClsidText text(entry.clsid);
        if (text.get() == nullptr)
            return S_FALSE;
        Norv::RegistryEntry classes;
        if (classes.open(HKEY_LOCAL_MACHINE, ClassesPath, KEY_ALL_ACCESS)) {
            classes.delete_tree(text.get());
            classes.close();
        }
    }
    return S_OK;
}
