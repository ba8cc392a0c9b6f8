/*
 * Writes and deletes the registry keys that describe an in-process COM class; module_path supplies
 * the file path that register_com_class records.
 */
#include "support/ComClassRegistration.hpp"

#include "support/RegistryEntry.hpp"
#include "support/WideStrings.hpp"

namespace Norv {

std::optional<std::wstring> module_path(HMODULE module, DWORD capacity) {
    if (capacity == 0)
        return std::nullopt;
    std::wstring path(capacity, L'\0');
    // Cleared first so that an error left over from an earlier call is not taken as this call's
    // truncation.
    SetLastError(ERROR_SUCCESS);
    // A path of 260 characters with capacity 260 returns length 260, so the check after this call
    // gives none.
    const DWORD length = GetModuleFileNameW(module, path.data(), capacity);
    // A path that filled the whole buffer was cut short.
    if (length == 0 || length >= capacity || GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    // Drops the unused zeros after the path.
    path.resize(length);
    return path;
}

bool register_com_class(HKEY root, const std::wstring& parent, const CLSID& clsid,
                        const std::wstring& friendly_name, const std::wstring& module_path) {
    const std::wstring id = clsid_to_wstring(clsid);
    if (id.empty())
        return false;
    const std::wstring key_path = parent + L"\\" + id;
    RegistryEntry key;
    // The && chain stops at the first failure, so a failure in a later step can leave a key
    // written by an earlier one behind.
    bool written = key.create(root, key_path, KEY_ALL_ACCESS).has_value() &&
                   key.write_value(L"", RegistryValue{friendly_name});
    RegistryEntry server;
    written = written &&
              server.create(root, key_path + L"\\InProcServer32", KEY_ALL_ACCESS).has_value() &&
              server.write_value(L"", RegistryValue{module_path}) &&
              server.write_value(L"ThreadingModel", RegistryValue{std::wstring(L"Both")});
    return written;
}

bool unregister_com_class(HKEY root, const std::wstring& parent, const CLSID& clsid) {
    const std::wstring id = clsid_to_wstring(clsid);
    if (id.empty())
        return false;
    RegistryEntry classes;
    // A parent that cannot be opened returns true without deleting anything.
    if (classes.open(root, parent, KEY_ALL_ACCESS))
        classes.delete_tree(id);
    return true;
}

} // namespace Norv
