#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace Norv {

// The class keys an in-process COM server writes for each class it serves.

// The module's full path, or none when it does not fit the capacity (a
// truncated path would register a file that does not exist).
std::optional<std::wstring> module_path(HMODULE module, DWORD capacity = MAX_PATH);

// root\parent\{clsid} with the friendly name as its default value and an
// InProcServer32 subkey naming the module with the "Both" threading model.
// True only when every key and value was written.
bool register_com_class(HKEY root, const std::wstring& parent, const CLSID& clsid,
                        const std::wstring& friendly_name, const std::wstring& module_path);

// Deletes root\parent\{clsid} with everything below it. False only when the
// class id cannot be turned into text; a missing parent or key is success.
bool unregister_com_class(HKEY root, const std::wstring& parent, const CLSID& clsid);

} // namespace Norv
