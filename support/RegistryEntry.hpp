#pragma once

#include "support/RegistryValue.hpp"

#include <windows.h>

#include <optional>
#include <string>

namespace Norv {

// Owner of one open registry key. Registry errors are reported through the
// results, never thrown.
class RegistryEntry {
public:
    RegistryEntry() = default;
    virtual ~RegistryEntry();
    RegistryEntry(const RegistryEntry&) = delete;
    RegistryEntry& operator=(const RegistryEntry&) = delete;

    // A key still open in the entry is closed first.
    bool open(HKEY root, const std::wstring& subkey, REGSAM access);
    // The disposition: 1 newly created, 2 an existing key opened, 0 anything
    // else; empty when the key could not be created or opened.
    std::optional<DWORD> create(HKEY root, const std::wstring& subkey, REGSAM access);
    bool close();

    RegistryValue read_value(const std::wstring& name) const;
    // The none alternative writes nothing and gives false.
    bool write_value(const std::wstring& name, const RegistryValue& value);

    // Rewrites an existing value of the same type under root\subkey; creates
    // neither key nor value. Refuses when this entry already holds a key.
    bool replace_value(HKEY root, const std::wstring& subkey, const std::wstring& name,
                       const RegistryValue& value);

    // Deletes the subkey name of the open key with everything below it; true
    // also when it was missing.
    bool delete_tree(const std::wstring& name);

private:
    HKEY key_ = nullptr;
};

// Deletes root\path\name with everything below it.
bool delete_registry_tree(HKEY root, const std::wstring& path, const std::wstring& name);

} // namespace Norv
