/*
 * Puts the Windows calls the library uses behind Win32System's methods. Kernel, window, power and
 * registry functions are called directly. The HID, setup, Bluetooth device and GATT functions come
 * from libraries that load() loads on first use, and their exports are resolved once into a
 * per-library table. The configuration manager's library loads the same way, but its functions are
 * looked up at every call. A library that fails to load throws at each call until a load succeeds,
 * a missing export throws only when called, and the destructor unloads hid, setupapi and cfgmgr32
 * but keeps both Bluetooth libraries loaded.
 */
#include "Windows/hid/Win32System.hpp"

#include "core/PortixException.hpp"

namespace portix {
namespace {

// A function of a loaded library, looked up once when the library loads.
template <class Fn>
class Import {
public:
    // `missing_text` is kept, not copied: a string literal, since the
    // exception's status keeps only the pointer.
    void resolve(const platform::SystemLibrary& library, const char* name,
                 const char* missing_text) {
        missing_text_ = missing_text;
        function_ = library.find<Fn>(name);
        // The error is read right after the lookup, before any later call can replace it.
        error_ = function_ != nullptr ? ERROR_SUCCESS : ::GetLastError();
    }

    // The function; one the library does not export throws, with the error
    // its lookup gave.
    Fn get() const {
        if (function_ == nullptr) {
            // Thrown at every call of a function the library lacks; the library's load itself did
            // not fail for it.
            throw PortixExceptionDynamicLinkError(missing_text_, error_);
        }
        return function_;
    }

private:
    // Null while unresolved or not exported; get() checks it at every call.
    Fn function_ = nullptr;
    const char* missing_text_ = "";
    DWORD error_ = ERROR_SUCCESS;
};

// A function of `module` looked up at the call: one it does not export
// throws `missing_text`, with the error the lookup gave.
template <class Fn>
Fn look_up(HMODULE module, const char* name, const char* missing_text) {
    // Nothing is cached: each call repeats the lookup, and any failure carries this lookup's
    // error.
    const auto function = platform::SystemLibrary::find_in<Fn>(module, name);
    if (function == nullptr) {
        throw PortixExceptionDynamicLinkError(missing_text, ::GetLastError());
    }
    return function;
}

} // namespace

// The functions of each library, one list per library. Each library's table
// has one member of the function's own type per entry, resolved by its
// export name when the library loads.
#define PORTIX_HID_FUNCTIONS(X)                                                                    \
    X(HidD_GetHidGuid)                                                                             \
    X(HidD_GetAttributes)                                                                          \
    X(HidD_GetProductString)                                                                       \
    X(HidD_GetPreparsedData)                                                                       \
    X(HidD_FreePreparsedData)                                                                      \
    X(HidD_GetFeature)                                                                             \
    X(HidD_SetFeature)                                                                             \
    X(HidD_GetInputReport)                                                                         \
    X(HidP_GetCaps)                                                                                \
    X(HidP_GetValueCaps)                                                                           \
    X(HidP_GetButtonCaps)                                                                          \
    X(HidP_GetLinkCollectionNodes)
#define PORTIX_SETUPAPI_FUNCTIONS(X)                                                               \
    X(SetupDiCreateDeviceInfoList)                                                                 \
    X(SetupDiOpenDeviceInterfaceW)                                                                 \
    X(SetupDiEnumDeviceInfo)                                                                       \
    X(SetupDiOpenDeviceInfoW)                                                                      \
    X(SetupDiGetDevicePropertyW)                                                                   \
    X(SetupDiGetClassDevsW)                                                                        \
    X(SetupDiDestroyDeviceInfoList)                                                                \
    X(SetupDiEnumDeviceInterfaces)                                                                 \
    X(SetupDiGetDeviceInterfaceDetailW)
#define PORTIX_BTHPROPS_FUNCTIONS(X) X(BluetoothGetDeviceInfo)
#define PORTIX_GATT_FUNCTIONS(X)                                                                   \
    X(BluetoothGATTGetServices)                                                                    \
    X(BluetoothGATTGetIncludedServices)                                                            \
    X(BluetoothGATTGetCharacteristics)                                                             \
    X(BluetoothGATTGetDescriptors)                                                                 \
    X(BluetoothGATTGetCharacteristicValue)                                                         \
    X(BluetoothGATTGetDescriptorValue)                                                             \
    X(BluetoothGATTSetDescriptorValue)                                                             \
    X(BluetoothGATTSetCharacteristicValue)                                                         \
    X(BluetoothGATTRegisterEvent)                                                                  \
    X(BluetoothGATTUnregisterEvent)

// One Import member named after the function and typed by the system declaration. Example:
// X(HidP_GetCaps) declares Import<decltype(&::HidP_GetCaps)> HidP_GetCaps.
#define PORTIX_IMPORT_MEMBER(fn) Import<decltype(&::fn)> fn;
// Resolves by export name, with a failure text joined from literals: HidP_GetCaps gives
// "HidP_GetCaps ProcAddress Missing". Being a literal, it outlives the table, as Import needs.
#define PORTIX_IMPORT_RESOLVE(fn) fn.resolve(library, #fn, #fn " ProcAddress Missing");
// The GATT functions have no system declaration: their pointer types are ours.
#define PORTIX_GATT_IMPORT_MEMBER(fn) Import<platform::fn##Fn> fn;

struct Win32System::HidFunctions {
    PORTIX_HID_FUNCTIONS(PORTIX_IMPORT_MEMBER)

    void resolve(const platform::SystemLibrary& library) {
        PORTIX_HID_FUNCTIONS(PORTIX_IMPORT_RESOLVE)
    }
};

struct Win32System::SetupApiFunctions {
    PORTIX_SETUPAPI_FUNCTIONS(PORTIX_IMPORT_MEMBER)

    void resolve(const platform::SystemLibrary& library) {
        PORTIX_SETUPAPI_FUNCTIONS(PORTIX_IMPORT_RESOLVE)
    }
};

// The configuration manager's functions are looked up at each call, in the
// module cfgmgr32_module() answers: no table.
struct Win32System::NoFunctions {
    void resolve(const platform::SystemLibrary&) {}
};

struct Win32System::BthPropsFunctions {
    PORTIX_BTHPROPS_FUNCTIONS(PORTIX_IMPORT_MEMBER)

    void resolve(const platform::SystemLibrary& library) {
        PORTIX_BTHPROPS_FUNCTIONS(PORTIX_IMPORT_RESOLVE)
    }
};

struct Win32System::GattFunctions {
    PORTIX_GATT_FUNCTIONS(PORTIX_GATT_IMPORT_MEMBER)

    void resolve(const platform::SystemLibrary& library) {
        // Resolved with the same macro as the other tables; only the member type differs.
        PORTIX_GATT_FUNCTIONS(PORTIX_IMPORT_RESOLVE)
    }
};

// Owns a loaded library and its table. Resolving in the constructor means no table is seen
// unresolved. library is declared before functions, so it is built first and unloaded only after
// the table is destroyed.
template <class Functions>
struct Win32System::Module {
    explicit Module(platform::SystemLibrary loaded) : library(std::move(loaded)) {
        functions.resolve(library);
    }
    platform::SystemLibrary library;
    Functions functions;
};

Win32System::Win32System() = default;

// Resetting owned destroys each table and unloads its library.
Win32System::~Win32System() {
    hid_.owned.reset();
    setupapi_.owned.reset();
    cfgmgr32_.owned.reset();
    // Never unloaded: the Bluetooth stack may still run code of its library
    // after a call returned.
    static_cast<void>(bthprops_.owned.release());
    static_cast<void>(gatt_.owned.release());
}

// Double-checked loading. A reader that finds ready set takes the table without the lock; the
// others load under load_mutex_, one lock shared by every library. ready is stored only once owned
// holds a fully built Module, and the release store pairs with the acquire load, so a reader that
// sees the pointer also sees the resolved table.
template <class Functions>
const Functions& Win32System::load(Slot<Functions>& slot, const wchar_t* file,
                                   const char* failure) {
    if (const auto* ready = slot.ready.load(std::memory_order_acquire)) {
        return ready->functions;
    }
    std::lock_guard lock(load_mutex_);
    // Checked again under the lock, since another thread may have loaded the library while this
    // one waited.
    if (!slot.owned) {
        platform::SystemLibrary library(file);
        if (!library.loaded()) {
            // Left unloaded: the next call tries again.
            throw PortixExceptionDynamicLinkError(failure, library.error());
        }
        // A library that loads always yields a table, even with exports missing; those throw from
        // get() when called.
        slot.owned = std::make_unique<Module<Functions>>(std::move(library));
        slot.ready.store(slot.owned.get(), std::memory_order_release);
    }
    return slot.owned->functions;
}

// Each accessor passes load() its own slot, file name and failure text.
const Win32System::HidFunctions& Win32System::hid() {
    return load(hid_, L"hid.dll", "LoadLibrary hid.dll failed");
}

const Win32System::SetupApiFunctions& Win32System::setupapi() {
    return load(setupapi_, L"setupapi.dll", "LoadLibrary setupapi.dll failed");
}

const Win32System::BthPropsFunctions& Win32System::bthprops() {
    // A control panel file, loaded like any DLL.
    return load(bthprops_, L"bthprops.cpl", "LoadLibrary bthprops.cpl failed");
}

const Win32System::GattFunctions& Win32System::gatt() {
    return load(gatt_, L"BluetoothApis.dll", "LoadLibrary BluetoothApis.dll failed");
}

// Each HID wrapper loads hid.dll on first use, then calls the resolved function with its arguments
// unchanged. A failed load or a missing export throws PortixExceptionDynamicLinkError instead of
// calling.
void Win32System::HidD_GetHidGuid(LPGUID guid) {
    hid().HidD_GetHidGuid.get()(guid);
}
BOOLEAN Win32System::HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
    return hid().HidD_GetAttributes.get()(device, attributes);
}
BOOLEAN Win32System::HidD_GetProductString(HANDLE device, PVOID buffer, ULONG length) {
    return hid().HidD_GetProductString.get()(device, buffer, length);
}
BOOLEAN Win32System::HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) {
    return hid().HidD_GetPreparsedData.get()(device, data);
}
BOOLEAN Win32System::HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) {
    return hid().HidD_FreePreparsedData.get()(data);
}
BOOLEAN Win32System::HidD_GetFeature(HANDLE device, PVOID buffer, ULONG length) {
    return hid().HidD_GetFeature.get()(device, buffer, length);
}
BOOLEAN Win32System::HidD_SetFeature(HANDLE device, PVOID buffer, ULONG length) {
    return hid().HidD_SetFeature.get()(device, buffer, length);
}
BOOLEAN Win32System::HidD_GetInputReport(HANDLE device, PVOID buffer, ULONG length) {
    return hid().HidD_GetInputReport.get()(device, buffer, length);
}
// HidP functions return an NTSTATUS, handed back exactly as the library gives it.
NTSTATUS Win32System::HidP_GetCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS caps) {
    return hid().HidP_GetCaps.get()(data, caps);
}
NTSTATUS Win32System::HidP_GetValueCaps(HIDP_REPORT_TYPE type, PHIDP_VALUE_CAPS caps,
                                        PUSHORT length, PHIDP_PREPARSED_DATA data) {
    return hid().HidP_GetValueCaps.get()(type, caps, length, data);
}
NTSTATUS Win32System::HidP_GetButtonCaps(HIDP_REPORT_TYPE type, PHIDP_BUTTON_CAPS caps,
                                         PUSHORT length, PHIDP_PREPARSED_DATA data) {
    return hid().HidP_GetButtonCaps.get()(type, caps, length, data);
}
NTSTATUS Win32System::HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE nodes, PULONG length,
                                                  PHIDP_PREPARSED_DATA data) {
    return hid().HidP_GetLinkCollectionNodes.get()(nodes, length, data);
}

// Functions the process links against are called straight through, with no load step and no
// exception of their own.
HANDLE Win32System::CreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE template_file) {
    return ::CreateFileW(name, access, share, security, disposition, flags, template_file);
}
// The calling thread's last error; it is only meaningful right after the call that failed.
DWORD Win32System::GetLastError() {
    return ::GetLastError();
}
HANDLE Win32System::CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manual_reset,
                                 BOOL initial_state, LPCWSTR name) {
    return ::CreateEventW(security, manual_reset, initial_state, name);
}
// With an OVERLAPPED, a FALSE result with ERROR_IO_PENDING means the write goes on in the
// background.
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
// With wait FALSE this returns at once, and for an unfinished operation it fails with
// ERROR_IO_INCOMPLETE.
BOOL Win32System::GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                                      BOOL wait) {
    return ::GetOverlappedResult(file, overlapped, transferred, wait);
}
BOOL Win32System::CloseHandle(HANDLE object) {
    return ::CloseHandle(object);
}
// Only requests the cancellation; the operation ends, cancelled or complete, when the system sets
// its event.
BOOL Win32System::CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
    return ::CancelIoEx(file, overlapped);
}

// Device and power notifications are delivered to the recipient given here, as window messages for
// a window handle.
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

// Setup API wrappers load setupapi.dll on first use and resolve through its table, like the HID
// ones.
HDEVINFO Win32System::SetupDiCreateDeviceInfoList(const GUID* class_guid, HWND parent) {
    return setupapi().SetupDiCreateDeviceInfoList.get()(class_guid, parent);
}
BOOL Win32System::SetupDiOpenDeviceInterfaceW(HDEVINFO set, PCWSTR path, DWORD flags,
                                              PSP_DEVICE_INTERFACE_DATA data) {
    return setupapi().SetupDiOpenDeviceInterfaceW.get()(set, path, flags, data);
}
BOOL Win32System::SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
    return setupapi().SetupDiEnumDeviceInfo.get()(set, index, data);
}
BOOL Win32System::SetupDiOpenDeviceInfoW(HDEVINFO set, PCWSTR instance_id, HWND parent, DWORD flags,
                                         PSP_DEVINFO_DATA data) {
    return setupapi().SetupDiOpenDeviceInfoW.get()(set, instance_id, parent, flags, data);
}
BOOL Win32System::SetupDiGetDevicePropertyW(HDEVINFO set, PSP_DEVINFO_DATA data,
                                            const DEVPROPKEY* key, DEVPROPTYPE* type, PBYTE buffer,
                                            DWORD size, PDWORD required, DWORD flags) {
    return setupapi().SetupDiGetDevicePropertyW.get()(set, data, key, type, buffer, size, required,
                                                      flags);
}
HDEVINFO Win32System::SetupDiGetClassDevsW(const GUID* class_guid, PCWSTR enumerator, HWND parent,
                                           DWORD flags) {
    return setupapi().SetupDiGetClassDevsW.get()(class_guid, enumerator, parent, flags);
}
// Destroying a set goes through the same table, so the library has to be loaded already or load
// here.
BOOL Win32System::SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    return setupapi().SetupDiDestroyDeviceInfoList.get()(set);
}
BOOL Win32System::SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                              const GUID* class_guid, DWORD index,
                                              PSP_DEVICE_INTERFACE_DATA data) {
    return setupapi().SetupDiEnumDeviceInterfaces.get()(set, device, class_guid, index, data);
}
BOOL Win32System::SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                                   PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                                   DWORD size, PDWORD required,
                                                   PSP_DEVINFO_DATA device) {
    return setupapi().SetupDiGetDeviceInterfaceDetailW.get()(set, data, detail, size, required,
                                                             device);
}

// load() throws rather than return without a module, so ready is set by the time it is read here.
HMODULE Win32System::cfgmgr32_module() {
    load(cfgmgr32_, L"cfgmgr32.dll", "LoadLibrary cfgmgr32.dll failed");
    return cfgmgr32_.ready.load(std::memory_order_acquire)->library.handle();
}

// Through the virtual cfgmgr32_module(), so that a stand-in module can take
// the configuration manager's place.
CONFIGRET Win32System::CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags) {
    // The module is fetched and the export looked up again at each call; a missing export throws
    // with the text given here.
    return look_up<decltype(&::CM_Get_Parent)>(cfgmgr32_module(), "CM_Get_Parent",
                                               "CM_Get_Parent ProcAddress Missing")(parent, node,
                                                                                    flags);
}
CONFIGRET Win32System::CM_Get_Device_ID_Size(PULONG length, DEVINST node, ULONG flags) {
    return look_up<decltype(&::CM_Get_Device_ID_Size)>(cfgmgr32_module(), "CM_Get_Device_ID_Size",
                                                       "CM_Get_Device_ID_Size ProcAddress Missing")(
        length, node, flags);
}
CONFIGRET Win32System::CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG flags) {
    return look_up<decltype(&::CM_Get_Device_IDW)>(cfgmgr32_module(), "CM_Get_Device_IDW",
                                                   "CM_Get_Device_ID ProcAddress Missing")(
        node, buffer, length, flags);
}
CONFIGRET Win32System::CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key,
                                                DEVPROPTYPE* type, PBYTE buffer, PULONG size,
                                                ULONG flags) {
    return look_up<decltype(&::CM_Get_DevNode_PropertyW)>(
        cfgmgr32_module(), "CM_Get_DevNode_PropertyW",
        "CM_Get_DevNode_Property ProcAddress Missing")(node, key, type, buffer, size, flags);
}

// Registry calls go straight to the system and report failure only through their LSTATUS.
LSTATUS Win32System::RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access,
                                   PHKEY result) {
    return ::RegOpenKeyExA(key, sub_key, options, access, result);
}
LSTATUS Win32System::RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length,
                                   LPDWORD reserved, LPSTR class_name, LPDWORD class_length,
                                   PFILETIME last_write) {
    return ::RegEnumKeyExA(key, index, name, name_length, reserved, class_name, class_length,
                           last_write);
}
LSTATUS Win32System::RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type,
                                      LPBYTE data, LPDWORD size) {
    return ::RegQueryValueExA(key, value_name, reserved, type, data, size);
}
// Closes a key opened through RegOpenKeyExA.
LSTATUS Win32System::RegCloseKey(HKEY key) {
    return ::RegCloseKey(key);
}

// Loads bthprops.cpl on first use; it then stays loaded for the life of the process.
DWORD Win32System::BluetoothGetDeviceInfo(HANDLE radio, BLUETOOTH_DEVICE_INFO* info) {
    return bthprops().BluetoothGetDeviceInfo.get()(radio, info);
}

// GATT wrappers load BluetoothApis.dll on first use and pass the caller's capacities and count
// pointers through unchanged.
HRESULT Win32System::BluetoothGATTGetServices(HANDLE device, USHORT capacity,
                                              platform::BTH_LE_GATT_SERVICE* services,
                                              USHORT* actual, ULONG flags) {
    return gatt().BluetoothGATTGetServices.get()(device, capacity, services, actual, flags);
}
HRESULT Win32System::BluetoothGATTGetIncludedServices(HANDLE device,
                                                      platform::BTH_LE_GATT_SERVICE* parent,
                                                      USHORT capacity,
                                                      platform::BTH_LE_GATT_SERVICE* included,
                                                      USHORT* actual, ULONG flags) {
    return gatt().BluetoothGATTGetIncludedServices.get()(device, parent, capacity, included, actual,
                                                         flags);
}
HRESULT Win32System::BluetoothGATTGetCharacteristics(HANDLE device,
                                                     platform::BTH_LE_GATT_SERVICE* service,
                                                     USHORT capacity,
                                                     platform::BTH_LE_GATT_CHARACTERISTIC* found,
                                                     USHORT* actual, ULONG flags) {
    return gatt().BluetoothGATTGetCharacteristics.get()(device, service, capacity, found, actual,
                                                        flags);
}
HRESULT Win32System::BluetoothGATTGetDescriptors(
    HANDLE device, platform::BTH_LE_GATT_CHARACTERISTIC* characteristic, USHORT capacity,
    platform::BTH_LE_GATT_DESCRIPTOR* found, USHORT* actual, ULONG flags) {
    return gatt().BluetoothGATTGetDescriptors.get()(device, characteristic, capacity, found, actual,
                                                    flags);
}
// value_size and size_required let a caller ask for the size first and read the value on a second
// call.
HRESULT Win32System::BluetoothGATTGetCharacteristicValue(
    HANDLE device, platform::BTH_LE_GATT_CHARACTERISTIC* characteristic, ULONG value_size,
    platform::BTH_LE_GATT_CHARACTERISTIC_VALUE* value, USHORT* size_required, ULONG flags) {
    return gatt().BluetoothGATTGetCharacteristicValue.get()(device, characteristic, value_size,
                                                            value, size_required, flags);
}
HRESULT Win32System::BluetoothGATTGetDescriptorValue(HANDLE device,
                                                     platform::BTH_LE_GATT_DESCRIPTOR* descriptor,
                                                     ULONG value_size,
                                                     platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value,
                                                     USHORT* size_required, ULONG flags) {
    return gatt().BluetoothGATTGetDescriptorValue.get()(device, descriptor, value_size, value,
                                                        size_required, flags);
}
HRESULT Win32System::BluetoothGATTSetDescriptorValue(HANDLE device,
                                                     platform::BTH_LE_GATT_DESCRIPTOR* descriptor,
                                                     platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value,
                                                     ULONG flags) {
    return gatt().BluetoothGATTSetDescriptorValue.get()(device, descriptor, value, flags);
}
HRESULT Win32System::BluetoothGATTSetCharacteristicValue(
    HANDLE device, platform::BTH_LE_GATT_CHARACTERISTIC* characteristic,
    platform::BTH_LE_GATT_CHARACTERISTIC_VALUE* value,
    platform::BTH_LE_GATT_RELIABLE_WRITE_CONTEXT reliable_write_context, ULONG flags) {
    return gatt().BluetoothGATTSetCharacteristicValue.get()(device, characteristic, value,
                                                            reliable_write_context, flags);
}
// The callback and context go to the Bluetooth stack as given; event_handle receives what
// BluetoothGATTUnregisterEvent later takes.
HRESULT Win32System::BluetoothGATTRegisterEvent(
    HANDLE service, platform::BTH_LE_GATT_EVENT_TYPE type, PVOID parameter,
    platform::PFNBLUETOOTH_GATT_EVENT_CALLBACK callback, PVOID context,
    platform::BLUETOOTH_GATT_EVENT_HANDLE* event_handle, ULONG flags) {
    return gatt().BluetoothGATTRegisterEvent.get()(service, type, parameter, callback, context,
                                                   event_handle, flags);
}
// Unregistering resolves through the same table; the library stays loaded after this call as well.
HRESULT
Win32System::BluetoothGATTUnregisterEvent(platform::BLUETOOTH_GATT_EVENT_HANDLE event_handle,
                                          ULONG flags) {
    return gatt().BluetoothGATTUnregisterEvent.get()(event_handle, flags);
}

} // namespace portix
