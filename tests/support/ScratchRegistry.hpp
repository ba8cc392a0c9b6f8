/*
 * Test helpers that reach the registry straight through the Win32 API. They check for and make
 * keys, write raw values, and read values back as type plus bytes or as text. ScratchKey gives
 * each test a key named by a fresh GUID under HKEY_CURRENT_USER and deletes that key's whole
 * subtree when destroyed. OemScratch does the same for one entry below the OEM joystick path of a
 * given root, and also tries to remove ancestor keys that did not exist when it was built.
 */
#pragma once

#include <windows.h>

#include <objbase.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ffbtest::support {

// Registry access straight through the Win32 API, so that tests check the
// support library against the registry itself.
struct RawValue {
    DWORD type;
    std::vector<std::uint8_t> bytes;
};

// A key that exists but cannot be opened for reading also counts as absent.
inline bool key_exists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// Failure is ignored here; a test that needs the key finds it missing later.
inline void make_key(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegCloseKey(key);
    }
}

// The text of a string value without its closing NULs, or "<missing>" /
// "<not a string>".
inline std::wstring registry_text(HKEY root, const std::wstring& path, const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return L"<missing>";
    }
    DWORD type = 0;
    DWORD size = 0;
    std::wstring text;
    // The first query only asks for the size. A missing value, or any type other than REG_SZ
    // (REG_EXPAND_SZ included), gives <not a string>.
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        text.resize(size / sizeof(wchar_t));
        RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &size);
        // Trimmed to the size the second query reported.
        text.resize(size / sizeof(wchar_t));
    } else {
        text = L"<not a string>";
    }
    RegCloseKey(key);
    // Strips every trailing NUL, so a stored old plus its NUL (8 bytes, 4 characters) comes back
    // as old.
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

inline bool set_raw(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                    const void* data, DWORD size) {
    return RegSetKeyValueW(root, path.c_str(), name.c_str(), type, data, size) == ERROR_SUCCESS;
}

inline bool set_raw_string(HKEY root, const std::wstring& path, const std::wstring& name,
                           const std::wstring& text) {
    // The size counts the terminating NUL, so old is written as 8 bytes.
    return set_raw(root, path, name, REG_SZ, text.c_str(),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

inline std::optional<RawValue> query_raw(HKEY root, const std::wstring& path,
                                         const std::wstring& name) {
    DWORD type = 0;
    DWORD size = 0;
    // RRF_RT_ANY accepts every type and RRF_NOEXPAND keeps REG_EXPAND_SZ text unexpanded, so the
    // bytes are exactly what is stored. This first call only asks for the size.
    if (RegGetValueW(root, path.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RawValue value{type, std::vector<std::uint8_t>(size)};
    if (RegGetValueW(root, path.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                     value.bytes.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Trimmed to the size the second call reported.
    value.bytes.resize(size);
    return value;
}

inline std::vector<std::uint8_t> bytes_of(const std::wstring& text_with_nul) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(text_with_nul.data());
    // The caller supplies the NUL, so std::wstring(L"new\0", 4) gives 8 bytes, which is what a
    // REG_SZ value stores.
    return {first, first + text_with_nul.size() * sizeof(wchar_t)};
}

// A key of its own under HKCU\Software\FfbTests, deleted with everything
// below it at the end of the test.
class ScratchKey {
public:
    ScratchKey() {
        GUID guid{};
        // A fresh GUID for each instance keeps keys of concurrent runs apart. Its braced text of
        // 38 characters plus the NUL fits the 40-character buffer.
        CoCreateGuid(&guid);
        wchar_t text[40] = {};
        StringFromGUID2(guid, text, 40);
        path_ = std::wstring(parent) + L"\\" + text;
        make_key(HKEY_CURRENT_USER, path_);
    }
    ~ScratchKey() {
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        // Stays while other runs still have keys below it.
        RegDeleteKeyW(HKEY_CURRENT_USER, parent);
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring sub(const std::wstring& relative) const { return path_ + L"\\" + relative; }

private:
    static constexpr const wchar_t* parent = L"Software\\FfbTests";
    std::wstring path_;
};

inline constexpr wchar_t oem_joystick_path[] =
    L"System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM";

// The real OEM joystick entry of a made-up hardware id under root. Removes
// the id's entry before and after the test, and the empty parent keys that
// did not exist before.
class OemScratch {
public:
    OemScratch(HKEY root, std::wstring id) : root_(root), id_(std::move(id)) {
        RegDeleteTreeW(root_, path().c_str());
        std::wstring ancestor;
        // Walks the path one component at a time, building each ancestor from the start of the
        // string up to the next backslash. Ancestors missing now are recorded shallowest first, so
        // the destructor can remove them in reverse.
        for (std::size_t start = 0; start != std::wstring::npos;) {
            const std::size_t end = std::wstring_view(oem_joystick_path).find(L'\\', start);
            ancestor = std::wstring(
                oem_joystick_path,
                end == std::wstring::npos ? std::wstring_view(oem_joystick_path).size() : end);
            if (!key_exists(root_, ancestor)) {
                created_ancestors_.push_back(ancestor);
            }
            // After the last component, end is npos, which ends the loop.
            start = end == std::wstring::npos ? end : end + 1;
        }
    }
    ~OemScratch() {
        RegDeleteTreeW(root_, path().c_str());
        // Deepest first; a parent that others filled meanwhile stays.
        for (auto it = created_ancestors_.rbegin(); it != created_ancestors_.rend(); ++it) {
            RegDeleteKeyW(root_, it->c_str());
        }
    }
    OemScratch(const OemScratch&) = delete;
    OemScratch& operator=(const OemScratch&) = delete;

    std::wstring path() const { return std::wstring(oem_joystick_path) + L"\\" + id_; }
    std::wstring binding() const { return path() + L"\\OEMForceFeedback"; }

private:
    HKEY root_;
    std::wstring id_;
    std::vector<std::wstring> created_ancestors_;
};

} // namespace ffbtest::support
