#pragma once
// A system DLL loaded from the system folder only. The drivers run inside
// game processes: a DLL outside the loader's known-DLL list, looked up by the
// ordinary search order, would be taken from the game's folder first if a
// file of the same name lay there. So such DLLs are never imported; they are
// loaded through this class and their functions looked up by name.
#include <windows.h>

#include <type_traits>
#include <utility>

namespace platform {

class SystemLibrary {
public:
    // `file_name` is a bare file name ("hid.dll"); a name with a path is
    // refused, since the loader would take the path as given.
    explicit SystemLibrary(const wchar_t* file_name) noexcept {
        if (file_name == nullptr || has_path(file_name)) {
            error_ = ERROR_INVALID_PARAMETER;
            return;
        }
        module_ = LoadLibraryExW(file_name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module_ == nullptr) {
            error_ = GetLastError();
        }
    }
    ~SystemLibrary() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    SystemLibrary(SystemLibrary&& other) noexcept
        : module_(std::exchange(other.module_, nullptr)),
          error_(std::exchange(other.error_, ERROR_INVALID_HANDLE)) {}
    SystemLibrary& operator=(SystemLibrary&& other) noexcept {
        if (this != &other) {
            SystemLibrary old(std::move(*this));
            module_ = std::exchange(other.module_, nullptr);
            error_ = std::exchange(other.error_, ERROR_INVALID_HANDLE);
        }
        return *this;
    }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    bool loaded() const noexcept { return module_ != nullptr; }
    // The loaded module; null when the load failed. Owned by this object.
    HMODULE handle() const noexcept { return module_; }
    // Why the load failed (ERROR_MOD_NOT_FOUND when the system folder has no
    // such file); ERROR_SUCCESS once loaded.
    DWORD error() const noexcept { return error_; }

    // The exported function `name` as a `Function` pointer, or null when the
    // library is not loaded or does not export it. Callers look each
    // function up once and treat null as "operation unavailable".
    template <typename Function>
    Function find(const char* name) const noexcept {
        return find_in<Function>(module_, name);
    }

    // The same in a module loaded elsewhere (null: none).
    template <typename Function>
    static Function find_in(HMODULE module, const char* name) noexcept {
        static_assert(std::is_pointer_v<Function> &&
                          std::is_function_v<std::remove_pointer_t<Function>>,
                      "find<Function> takes a function pointer type");
        if (module == nullptr || name == nullptr) {
            return nullptr;
        }
        // FARPROC is a generic function pointer; the cast through void(*)()
        // states that the exported function has the caller's declared type.
        return reinterpret_cast<Function>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }

    // Looks `name` up into `slot`; true when it was found.
    template <typename Function>
    bool find(const char* name, Function& slot) const noexcept {
        slot = find<Function>(name);
        return slot != nullptr;
    }

private:
    static bool has_path(const wchar_t* file_name) noexcept {
        for (const wchar_t* at = file_name; *at != L'\0'; ++at) {
            if (*at == L'\\' || *at == L'/' || *at == L':') {
                return true;
            }
        }
        return false;
    }

    HMODULE module_ = nullptr;
    DWORD error_ = ERROR_SUCCESS;
};

} // namespace platform
