/*
 * Gives the rest of the program one object through which its Windows system calls go, either as
 * plain pass-throughs or as calls into hid.dll, setupapi.dll and cfgmgr32.dll. Each of those three
 * libraries is loaded on first use under one mutex and is kept until the destructor. Each
 * forwarded call looks its export up again by name, then calls it with the caller's arguments
 * unchanged. A library that fails to load, or an export that is absent, throws
 * PortixExceptionDynamicLinkError carrying a message and a Windows error code. Kernel32 and user32
 * functions are called directly and never throw a link error.
 */
#include "Windows/Win32System.hpp"

#include "core/PortixException.hpp"

#include <string>

namespace portix {
namespace {

// The function `name` of `library`, looked up now; a missing export throws.
template <class Fn>
Fn lookup(const platform::SystemLibrary& library, const char* name,
          const char* missing_text = nullptr) {
    // find<Fn> yields the export already typed as Fn. Nothing is cached here, so every forwarded
    // call repeats this search.
    Fn function = library.find<Fn>(name);
    if (function == nullptr) {
        // The message is the caller's text when one is given; otherwise it is the export's name
        // with a suffix, e.g. "HidD_GetAttributes ProcAddress Missing".
        const std::string text = missing_text != nullptr
                                     ? std::string(missing_text)
                                     : name + std::string(" ProcAddress Missing");
        // The code carried by the exception is the thread's last Windows error as read at this
        // point, after the failed search.
        throw PortixExceptionDynamicLinkError(text.c_str(), ::GetLastError());
    }
    return function;
}

} // namespace

// Looks the Windows function `fn` up in `module` and calls it.
#define PORTIX_LOADED_CALL(module, fn, ...) lookup<decltype(&::fn)>(module, #fn)(__VA_ARGS__)

// The explicit resets unload hid.dll, then setupapi.dll, then cfgmgr32.dll, in that order whatever
// order the members are declared in.
Win32System::~Win32System() {
    hid_.reset();
    setupapi_.reset();
    cfgmgr32_.reset();
}

// Returns the library held in `library`, loading `file` into it first if it is empty. The
// reference stays valid for as long as the member keeps the library, which is until the
// destructor.
const platform::SystemLibrary& Win32System::load(std::unique_ptr<platform::SystemLibrary>& library,
                                                 const wchar_t* file, const char* failure) {
    // The check and the store both happen under the lock, so two threads asking at once load the
    // library a single time. The other thread then gets the stored instance.
    std::lock_guard lock(load_mutex_);
    if (!library) {
        auto loaded = std::make_unique<platform::SystemLibrary>(file);
        if (!loaded->loaded()) {
            // Left unloaded: the next call tries again.
            throw PortixExceptionDynamicLinkError(failure, loaded->error());
        }
        // The member is filled only after a successful load, so it never holds a library that
        // failed.
        library = std::move(loaded);
    }
    return *library;
}

// hid(), setupapi() and cfgmgr32() each bind one member to one DLL name and its failure text, and
// each can throw on its first call.
const platform::SystemLibrary& Win32System::hid() {
    return load(hid_, L"hid.dll", "LoadLibrary hid.dll failed");
}

const platform::SystemLibrary& Win32System::setupapi() {
    return load(setupapi_, L"setupapi.dll", "LoadLibrary setupapi.dll failed");
}

const platform::SystemLibrary& Win32System::cfgmgr32() {
    return load(cfgmgr32_, L"cfgmgr32.dll", "LoadLibrary cfgmgr32.dll failed");
}

// Each HID wrapper loads hid.dll if needed, finds the export named like the method, and returns
// its result. HidD_GetHidGuid returns nothing, so its call result is simply dropped.
void Win32System::HidD_GetHidGuid(LPGUID guid) {
    PORTIX_LOADED_CALL(hid(), HidD_GetHidGuid, guid);
}
BOOLEAN Win32System::HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
    return PORTIX_LOADED_CALL(hid(), HidD_GetAttributes, device, attributes);
}
BOOLEAN Win32System::HidD_GetProductString(HANDLE device, PVOID buffer, ULONG length) {
    return PORTIX_LOADED_CALL(hid(), HidD_GetProductString, device, buffer, length);
}
BOOLEAN Win32System::HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) {
    return PORTIX_LOADED_CALL(hid(), HidD_GetPreparsedData, device, data);
}
BOOLEAN Win32System::HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) {
    return PORTIX_LOADED_CALL(hid(), HidD_FreePreparsedData, data);
}
BOOLEAN Win32System::HidD_GetFeature(HANDLE device, PVOID buffer, ULONG length) {
    return PORTIX_LOADED_CALL(hid(), HidD_GetFeature, device, buffer, length);
}
BOOLEAN Win32System::HidD_SetFeature(HANDLE device, PVOID buffer, ULONG length) {
    return PORTIX_LOADED_CALL(hid(), HidD_SetFeature, device, buffer, length);
}
BOOLEAN Win32System::HidD_GetInputReport(HANDLE device, PVOID buffer, ULONG length) {
    return PORTIX_LOADED_CALL(hid(), HidD_GetInputReport, device, buffer, length);
}
// The HidP_ calls return NTSTATUS, not BOOLEAN, and are passed back to the caller unchanged.
NTSTATUS Win32System::HidP_GetCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS caps) {
    return PORTIX_LOADED_CALL(hid(), HidP_GetCaps, data, caps);
}
NTSTATUS Win32System::HidP_GetValueCaps(HIDP_REPORT_TYPE type, PHIDP_VALUE_CAPS caps,
                                        PUSHORT length, PHIDP_PREPARSED_DATA data) {
    return PORTIX_LOADED_CALL(hid(), HidP_GetValueCaps, type, caps, length, data);
}
NTSTATUS Win32System::HidP_GetButtonCaps(HIDP_REPORT_TYPE type, PHIDP_BUTTON_CAPS caps,
                                         PUSHORT length, PHIDP_PREPARSED_DATA data) {
    return PORTIX_LOADED_CALL(hid(), HidP_GetButtonCaps, type, caps, length, data);
}
NTSTATUS Win32System::HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE nodes, PULONG length,
                                                  PHIDP_PREPARSED_DATA data) {
    return PORTIX_LOADED_CALL(hid(), HidP_GetLinkCollectionNodes, nodes, length, data);
}

// From here to the SetupAPI block the calls go straight to the linked Windows functions, with no
// lookup and no link-error exception.
HANDLE Win32System::CreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE template_file) {
    return ::CreateFileW(name, access, share, security, disposition, flags, template_file);
}
// Reads the calling thread's last error, so it reflects whatever Windows call this thread made
// most recently.
DWORD Win32System::GetLastError() {
    return ::GetLastError();
}
HANDLE Win32System::CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manual_reset,
                                 BOOL initial_state, LPCWSTR name) {
    return ::CreateEventW(security, manual_reset, initial_state, name);
}
BOOL Win32System::WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written,
                            LPOVERLAPPED overlapped) {
    return ::WriteFile(file, buffer, length, written, overlapped);
}
BOOL Win32System::ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read,
                           LPOVERLAPPED overlapped) {
    return ::ReadFile(file, buffer, length, read, overlapped);
}
DWORD Win32System::WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return ::WaitForSingleObject(object, milliseconds);
}
BOOL Win32System::GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                                      BOOL wait) {
    return ::GetOverlappedResult(file, overlapped, transferred, wait);
}
BOOL Win32System::CloseHandle(HANDLE object) {
    return ::CloseHandle(object);
}
BOOL Win32System::CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
    return ::CancelIoEx(file, overlapped);
}

// The device-notification, window and power-notification calls are also direct. Their handles
// belong to the caller, who must pair each register call with its unregister call.
HDEVNOTIFY Win32System::RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
    return ::RegisterDeviceNotificationW(recipient, filter, flags);
}
BOOL Win32System::UnregisterDeviceNotification(HDEVNOTIFY notification) {
    return ::UnregisterDeviceNotification(notification);
}
HWND Win32System::CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name,
                                  DWORD style, int x, int y, int width, int height, HWND parent,
                                  HMENU menu, HINSTANCE instance, LPVOID parameter) {
    return ::CreateWindowExW(ex_style, class_name, window_name, style, x, y, width, height, parent,
                             menu, instance, parameter);
}
HPOWERNOTIFY Win32System::RegisterSuspendResumeNotification(HANDLE recipient, DWORD flags) {
    return ::RegisterSuspendResumeNotification(recipient, flags);
}
BOOL Win32System::UnregisterSuspendResumeNotification(HPOWERNOTIFY notification) {
    return ::UnregisterSuspendResumeNotification(notification);
}

// The SetupAPI wrappers load setupapi.dll on first use. A missing export throws with the "<name>
// ProcAddress Missing" text.
HDEVINFO Win32System::SetupDiCreateDeviceInfoList(const GUID* class_guid, HWND parent) {
    return PORTIX_LOADED_CALL(setupapi(), SetupDiCreateDeviceInfoList, class_guid, parent);
}
BOOL Win32System::SetupDiOpenDeviceInterfaceW(HDEVINFO set, PCWSTR path, DWORD flags,
                                              PSP_DEVICE_INTERFACE_DATA data) {
    return PORTIX_LOADED_CALL(setupapi(), SetupDiOpenDeviceInterfaceW, set, path, flags, data);
}
BOOL Win32System::SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
    return PORTIX_LOADED_CALL(setupapi(), SetupDiEnumDeviceInfo, set, index, data);
}
BOOL Win32System::SetupDiOpenDeviceInfoW(HDEVINFO set, PCWSTR instance_id, HWND parent, DWORD flags,
                                         PSP_DEVINFO_DATA data) {
    return PORTIX_LOADED_CALL(setupapi(), SetupDiOpenDeviceInfoW, set, instance_id, parent, flags,
                              data);
}
BOOL Win32System::SetupDiGetDevicePropertyW(HDEVINFO set, PSP_DEVINFO_DATA data,
                                            const DEVPROPKEY* key, DEVPROPTYPE* type, PBYTE buffer,
                                            DWORD size, PDWORD required, DWORD flags) {
    return PORTIX_LOADED_CALL(setupapi(), SetupDiGetDevicePropertyW, set, data, key, type, buffer,
                              size, required, flags);
}
HDEVINFO Win32System::SetupDiGetClassDevsW(const GUID* class_guid, PCWSTR enumerator, HWND parent,
                                           DWORD flags) {
    return PORTIX_LOADED_CALL(setupapi(), SetupDiGetClassDevsW, class_guid, enumerator, parent,
                              flags);
}
BOOL Win32System::SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    return PORTIX_LOADED_CALL(setupapi(), SetupDiDestroyDeviceInfoList, set);
}
BOOL Win32System::SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                              const GUID* class_guid, DWORD index,
                                              PSP_DEVICE_INTERFACE_DATA data) {
    return PORTIX_LOADED_CALL(setupapi(), SetupDiEnumDeviceInterfaces, set, device, class_guid,
                              index, data);
}
BOOL Win32System::SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                                   PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                                   DWORD size, PDWORD required,
                                                   PSP_DEVINFO_DATA device) {
    return PORTIX_LOADED_CALL(setupapi(), SetupDiGetDeviceInterfaceDetailW, set, data, detail, size,
                              required, device);
}

// The cfgmgr32 wrappers call lookup directly. The first two use the default message, the same as
// the macro would give.
CONFIGRET Win32System::CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags) {
    return lookup<decltype(&::CM_Get_Parent)>(cfgmgr32(), "CM_Get_Parent")(parent, node, flags);
}
CONFIGRET Win32System::CM_Get_Device_ID_Size(PULONG length, DEVINST node, ULONG flags) {
    return lookup<decltype(&::CM_Get_Device_ID_Size)>(cfgmgr32(),
                                                      "CM_Get_Device_ID_Size")(length, node, flags);
}
CONFIGRET Win32System::CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG flags) {
    // The custom text leaves the W suffix out of the reported name: "CM_Get_Device_ID ProcAddress
    // Missing" rather than "CM_Get_Device_IDW ProcAddress Missing".
    return lookup<decltype(&::CM_Get_Device_IDW)>(
        cfgmgr32(), "CM_Get_Device_IDW", "CM_Get_Device_ID ProcAddress Missing")(node, buffer,
                                                                                 length, flags);
}
CONFIGRET Win32System::CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key,
                                                DEVPROPTYPE* type, PBYTE buffer, PULONG size,
                                                ULONG flags) {
    // As with CM_Get_Device_IDW, the failure message names the export without its W suffix.
    return lookup<decltype(&::CM_Get_DevNode_PropertyW)>(
        cfgmgr32(), "CM_Get_DevNode_PropertyW",
        "CM_Get_DevNode_Property ProcAddress Missing")(node, key, type, buffer, size, flags);
}

} // namespace portix
