// A registry of the simulated Windows system: keys under HKEY_LOCAL_MACHINE
// with named values, opened, listed and read through the four ANSI calls
// the Bluetooth bus makes. Names compare without regard to case, as in
// Windows; subkeys are listed in the order they were added.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::windows {

class FakeRegistry {
public:
    // Makes the key and every key above it; `path` is relative to
    // HKEY_LOCAL_MACHINE, its parts separated by backslashes.
    void add_key(const std::string& path);
    void set_value(const std::string& path, const std::string& name, DWORD type,
                   std::vector<std::uint8_t> data);
    void set_string(const std::string& path, const std::string& name, const std::string& text);
    void set_qword(const std::string& path, const std::string& name, std::uint64_t value);
    // Keys opened so far, and keys open now.
    int opens() const;
    int open_keys() const;

    LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access, PHKEY result);
    LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length);
    LSTATUS RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD type, LPBYTE data, LPDWORD size);
    LSTATUS RegCloseKey(HKEY key);

private:
    struct Value {
        DWORD type = REG_NONE;
        std::vector<std::uint8_t> data;
    };
    struct Key {
        std::vector<std::string> children;   // names as added
        std::map<std::string, Value> values; // by lower-case name
    };

    Key* key_of(HKEY key, std::string* path); // under registry_mutex_

    mutable std::mutex registry_mutex_; // guards every member below
    std::map<std::string, Key> keys_;   // by lower-case path
    std::map<HKEY, std::string> handles_;
    std::uintptr_t next_handle_ = 0x4E60;
    int opens_ = 0;
};

} // namespace ffbtest::windows
