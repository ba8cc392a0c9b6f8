#pragma once
// The handful of combase.dll functions the library reaches the Windows
// Runtime through. The library never links the runtime: the functions are
// looked up by name at run time, so the drivers still load on a system
// without it, and there winrt_available() answers false.
#include "platform/WinRT.hpp"

#include <cstdint>

namespace portix {

// One table of the seven entry points, each looked up once when the table is
// made; a missing one stays null and its wrapper answers as if the runtime
// were absent. Tests make tables from their own look-up.
class WinRTEntryPoints {
public:
    using CreateString = HRESULT(WINAPI*)(const wchar_t* text, std::uint32_t length, HSTRING* out);
    using DeleteString = HRESULT(WINAPI*)(HSTRING text);
    using GetStringRawBuffer = const wchar_t*(WINAPI*)(HSTRING text, std::uint32_t* length);
    using ActivateInstance = HRESULT(WINAPI*)(HSTRING class_name, IInspectable** instance);
    using GetActivationFactory = HRESULT(WINAPI*)(HSTRING class_name, REFIID iid, void** factory);
    using Initialize = HRESULT(WINAPI*)(int type);
    using Uninitialize = void(WINAPI*)();

    // `lookup` answers the address of an exported function, or null.
    using Lookup = void* (*)(const char* name);
    explicit WinRTEntryPoints(Lookup lookup);

    // RoInitialize, RoUninitialize, RoGetActivationFactory and
    // RoActivateInstance all resolved (the string functions are not asked).
    bool available() const;
    // RoInitialize; E_FAIL without it.
    HRESULT initialize(int type) const;
    // RoActivateInstance / RoGetActivationFactory; E_FAIL without them, and
    // then the out-parameter is left as it was.
    HRESULT activate_instance(HSTRING class_name, IInspectable** instance) const;
    HRESULT get_activation_factory(HSTRING class_name, REFIID iid, void** factory) const;
    // WindowsCreateString; a null handle without it.
    HSTRING create_string(const wchar_t* text, std::uint32_t length) const;
    // WindowsDeleteString; nothing without it.
    void delete_string(HSTRING text) const;
    // WindowsGetStringRawBuffer; null without it (`length` then untouched).
    const wchar_t* string_buffer(HSTRING text, std::uint32_t* length) const;

private:
    CreateString create_string_ = nullptr;
    DeleteString delete_string_ = nullptr;
    GetStringRawBuffer string_buffer_ = nullptr;
    ActivateInstance activate_instance_ = nullptr;
    GetActivationFactory get_activation_factory_ = nullptr;
    Initialize initialize_ = nullptr;
    Uninitialize uninitialize_ = nullptr;
};

// The address of `name` in combase.dll, which is loaded from the system
// folder only, on first use, and never freed; null when either is missing.
void* combase_entry(const char* name);

// The process-wide table over combase.dll, made on first use.
const WinRTEntryPoints& winrt_entry_points();

// Wrappers of the process-wide table; none throws.
bool winrt_available();
HRESULT winrt_initialize(int type);
HRESULT winrt_activate_instance(HSTRING class_name, IInspectable** instance);
HRESULT winrt_get_activation_factory(HSTRING class_name, const IID& iid, void** factory);
const wchar_t* winrt_string_buffer(HSTRING text, std::uint32_t* length);

} // namespace portix
