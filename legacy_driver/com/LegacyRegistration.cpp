/*
 * Writes and removes the driver's class keys under HKEY_LOCAL_MACHINE and binds the hardware ids
 * of the legacy-mode wheels to the legacy wheel class.
 */
#include "legacy_driver/com/LegacyRegistration.hpp"

#include "legacy_driver/com/LegacyClassTable.hpp"
#include "legacy_driver/devices/DeviceModels.hpp"
#include "support/ComClassRegistration.hpp"
#include "support/DeviceRegistration.hpp"
#include "support/WideStrings.hpp"

namespace {

const wchar_t ClassesPath[] = L"SOFTWARE\\Classes\\CLSID";

} // namespace

std::optional<std::wstring> LegacyRegistration::ModulePath(HMODULE module, DWORD capacity) {
    return Norv::module_path(module, capacity);
}

std::vector<std::wstring> LegacyRegistration::LegacyWheelIds() {
    std::vector<std::wstring> ids;
    // Each product becomes an id with four uppercase hex digits per field: vendor 0x1A2B and
    // product 0xC4 give VID_1A2B&PID_00C4.
    for (const uint16_t product : DeviceModels::LegacyModeWheelProducts)
        ids.push_back(Norv::format_wide(L"VID_%04X&PID_%04X", unsigned{DeviceModels::VendorId},
                                        unsigned{product}));
    return ids;
}

bool LegacyRegistration::RegisterClassKey(const CLSID& clsid, const wchar_t* friendlyName,
                                          const std::wstring& modulePath) {
    return Norv::register_com_class(HKEY_LOCAL_MACHINE, ClassesPath, clsid, friendlyName,
                                    modulePath);
}

HRESULT LegacyRegistration::Register(Norv::IDeviceTree& tree, HMODULE module) {
    const std::optional<std::wstring> path = ModulePath(module);
    // Without a module path no key is written and the call answers S_FALSE.
    bool complete = path.has_value();
    if (complete) {
        for (const auto& entry : LegacyClassTable::Entries()) {
            if (!RegisterClassKey(entry.clsid, entry.friendlyName, *path)) {
                // The first key that fails stops the loop; keys already written stay, and the
                // device steps are skipped.
                complete = false;
                break;
            }
        }
    }
    if (!complete)
        return S_FALSE;
    const std::vector<std::wstring> ids = LegacyWheelIds();
    // Per-user joystick keys and matching devices are cleared and the device tree re-enumerated;
    // only then is the legacy class id written for those ids.
    Norv::delete_user_oem_joystick_keys(ids);
    Norv::remove_devices_with_hardware_ids(tree, ids);
    Norv::reenumerate_device_tree(tree);
    Norv::write_oem_force_feedback_clsid(
        LegacyClassTable::Entries()[LegacyClassTable::LegacyWheelIndex].clsid, ids);
    return S_OK;
}

HRESULT LegacyRegistration::Unregister() {
    for (const auto& entry : LegacyClassTable::Entries()) {
        // Removal stops at the first class that fails, leaving the later classes in place.
        if (!Norv::unregister_com_class(HKEY_LOCAL_MACHINE, ClassesPath, entry.clsid))
            return S_FALSE;
    }
    return S_OK;
}
