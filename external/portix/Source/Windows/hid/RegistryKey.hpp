#pragma once

#include "Windows/hid/IWin32System.hpp"

namespace portix {

// Owns an open registry key and closes it however the caller leaves.
class RegistryKey {
public:
    // Opens `sub_key` of `parent` with `access`; valid() tells whether it opened.
    RegistryKey(IWin32System& system, HKEY parent, const char* sub_key, REGSAM access)
        : system_(system) {
        if (system_.RegOpenKeyExA(parent, sub_key, 0, access, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() {
        if (key_ != nullptr) {
            system_.RegCloseKey(key_);
        }
    }
    bool valid() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

private:
    IWin32System& system_;
    HKEY key_ = nullptr;
};

} // namespace portix
