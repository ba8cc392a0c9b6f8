/*
 * Resolves seven combase.dll functions by name into one table when it is made. Each wrapper
 * answers E_FAIL, a null handle or nothing when its function was not found. The process-wide table
 * is built on first use over combase_entry, which loads combase.dll once and keeps it loaded for
 * the life of the process. The free functions forward to that table and never throw.
 */
#include "Windows/winrt/WinRTEntryPoints.hpp"

#include "platform/SystemLibrary.hpp"

namespace portix {

namespace {

// Passes each found address through unchanged as the typed pointer the table declares for it.
template <class Function>
Function resolve(WinRTEntryPoints::Lookup lookup, const char* name) {
    // The table states the exported function's type; the cast through a
    // generic function pointer says so.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(lookup(name)));
}

} // namespace

WinRTEntryPoints::WinRTEntryPoints(Lookup lookup)
    : create_string_(resolve<CreateString>(lookup, "WindowsCreateString")),
      delete_string_(resolve<DeleteString>(lookup, "WindowsDeleteString")),
      string_buffer_(resolve<GetStringRawBuffer>(lookup, "WindowsGetStringRawBuffer")),
      activate_instance_(resolve<ActivateInstance>(lookup, "RoActivateInstance")),
      get_activation_factory_(resolve<GetActivationFactory>(lookup, "RoGetActivationFactory")),
      initialize_(resolve<Initialize>(lookup, "RoInitialize")),
      uninitialize_(resolve<Uninitialize>(lookup, "RoUninitialize")) {}

// Only the four Ro functions decide availability, so the string wrappers may still answer null on
// an "available" runtime.
bool WinRTEntryPoints::available() const {
    return initialize_ != nullptr && uninitialize_ != nullptr &&
           get_activation_factory_ != nullptr && activate_instance_ != nullptr;
}

HRESULT WinRTEntryPoints::initialize(int type) const {
    return initialize_ != nullptr ? initialize_(type) : E_FAIL;
}

HRESULT WinRTEntryPoints::activate_instance(HSTRING class_name, IInspectable** instance) const {
    return activate_instance_ != nullptr ? activate_instance_(class_name, instance) : E_FAIL;
}

HRESULT WinRTEntryPoints::get_activation_factory(HSTRING class_name, REFIID iid,
                                                 void** factory) const {
    return get_activation_factory_ != nullptr ? get_activation_factory_(class_name, iid, factory)
                                              : E_FAIL;
}

HSTRING WinRTEntryPoints::create_string(const wchar_t* text, std::uint32_t length) const {
    HSTRING made = nullptr;
    // A failing HRESULT (negative) resets the handle, so callers only need to test it for null.
    if (create_string_ != nullptr && create_string_(text, length, &made) < 0) {
        made = nullptr;
    }
    return made;
}

void WinRTEntryPoints::delete_string(HSTRING text) const {
    // A null handle is skipped and never handed to WindowsDeleteString.
    if (delete_string_ != nullptr && text != nullptr) {
        delete_string_(text);
    }
}

const wchar_t* WinRTEntryPoints::string_buffer(HSTRING text, std::uint32_t* length) const {
    return string_buffer_ != nullptr ? string_buffer_(text, length) : nullptr;
}

void* combase_entry(const char* name) {
    // Deliberately never freed: runtime strings and objects may outlive any
    // owner we could give the module, up to static destruction at exit.
    static const platform::SystemLibrary* const combase =
        new platform::SystemLibrary(L"combase.dll");
    return reinterpret_cast<void*>(combase->find<void (*)()>(name));
}

const WinRTEntryPoints& winrt_entry_points() {
    // A function-local static, so the lookups run once, on the first call from any thread.
    static const WinRTEntryPoints table(&combase_entry);
    return table;
}

bool winrt_available() {
    return winrt_entry_points().available();
}

HRESULT winrt_initialize(int type) {
    return winrt_entry_points().initialize(type);
}

HRESULT winrt_activate_instance(HSTRING class_name, IInspectable** instance) {
    return winrt_entry_points().activate_instance(class_name, instance);
}

HRESULT winrt_get_activation_factory(HSTRING class_name, const IID& iid, void** factory) {
    return winrt_entry_points().get_activation_factory(class_name, iid, factory);
}

const wchar_t* winrt_string_buffer(HSTRING text, std::uint32_t* length) {
    return winrt_entry_points().string_buffer(text, length);
}

} // namespace portix
