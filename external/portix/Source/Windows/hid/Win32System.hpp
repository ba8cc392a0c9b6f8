/*
 * Declares the production implementation of IWin32System, the single seam through which the HID,
 * device-installation, registry and Bluetooth code reaches the operating system. Each override but
 * cfgmgr32_module has the parameters of the Windows function it is named after, so callers written
 * against the interface run unchanged on this class or on a substitute. The overrides backed by a
 * library reach their functions through the private accessors, which return that library's table
 * from its own Slot. A Slot is filled under load_mutex_ and then read through its atomic pointer
 * without the lock, so concurrent callers share one load.
 */
#pragma once

#include "Windows/hid/IWin32System.hpp"
#include "platform/SystemLibrary.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace portix {

// The real system. Kernel, window-manager and registry functions are called
// directly; hid.dll, setupapi.dll, cfgmgr32.dll, bthprops.cpl and
// BluetoothApis.dll are loaded from the system folder only (never from the
// game's folder) on first use.
// Each library's functions are looked up once, when it loads, except the
// configuration manager's, which are looked up at each call in the module
// cfgmgr32_module() answers; a function a library lacks throws at the call
// that needs it. The first three libraries are freed with the object; the two
// Bluetooth libraries stay loaded for the life of the process.
class Win32System : public IWin32System {
public:
    Win32System();
    // Copying is refused: the object owns loaded libraries, a mutex and atomic pointers, none of
    // which can have two owners.
    Win32System(const Win32System&) = delete;
    Win32System& operator=(const Win32System&) = delete;
    // Frees the HID, device-installation and configuration-manager libraries,
    // in that order.
    ~Win32System() override;

    // HID class-driver calls. The HidD_ calls return FALSE on failure and leave the reason in the
    // thread's last error; the HidP_ calls return an NTSTATUS that the caller must compare with
    // HIDP_STATUS_SUCCESS.
    void HidD_GetHidGuid(LPGUID guid) override;
    BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) override;
    BOOLEAN HidD_GetProductString(HANDLE device, PVOID buffer, ULONG length) override;
    // The preparsed data written here stays valid for the HidP_ calls below until it is handed to
    // HidD_FreePreparsedData.
    BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) override;
    BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) override;
    BOOLEAN HidD_GetFeature(HANDLE device, PVOID buffer, ULONG length) override;
    BOOLEAN HidD_SetFeature(HANDLE device, PVOID buffer, ULONG length) override;
    BOOLEAN HidD_GetInputReport(HANDLE device, PVOID buffer, ULONG length) override;
    NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS caps) override;
    // `length` is in and out: on entry the number of entries `caps` can hold, on return the number
    // written.
    NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, PHIDP_VALUE_CAPS caps, PUSHORT length,
                               PHIDP_PREPARSED_DATA data) override;
    NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, PHIDP_BUTTON_CAPS caps, PUSHORT length,
                                PHIDP_PREPARSED_DATA data) override;
    // `length` works the same way, counted in link-collection nodes.
    NTSTATUS HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE nodes, PULONG length,
                                         PHIDP_PREPARSED_DATA data) override;

    // Kernel calls, made directly with no library to load, so none of them can fail for lack of a
    // function. A failing call's reason must be read through GetLastError before any other call on
    // the same thread can overwrite it.
    HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                       DWORD disposition, DWORD flags, HANDLE template_file) override;
    DWORD GetLastError() override;
    HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manual_reset, BOOL initial_state,
                        LPCWSTR name) override;
    // On a handle opened for overlapped I/O, a FALSE with ERROR_IO_PENDING means the transfer is
    // still running; waiting on the OVERLAPPED's event and calling GetOverlappedResult finish it,
    // and CancelIoEx ends it early.
    BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written,
                   LPOVERLAPPED overlapped) override;
    BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read,
                  LPOVERLAPPED overlapped) override;
    DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) override;
    BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                             BOOL wait) override;
    BOOL CloseHandle(HANDLE object) override;
    BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) override;

    // Window-manager calls for device and power notifications; each handle a Register call returns
    // stays live until it is passed to its matching Unregister call.
    HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) override;
    BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) override;
    HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style,
                         int x, int y, int width, int height, HWND parent, HMENU menu,
                         HINSTANCE instance, LPVOID parameter) override;
    HPOWERNOTIFY RegisterSuspendResumeNotification(HANDLE recipient, DWORD flags) override;
    BOOL UnregisterSuspendResumeNotification(HPOWERNOTIFY notification) override;

    // Device-installation calls. A set from SetupDiCreateDeviceInfoList or SetupDiGetClassDevsW
    // must be released with SetupDiDestroyDeviceInfoList. The Enum calls return FALSE with
    // ERROR_NO_MORE_ITEMS once `index` passes the last item.
    HDEVINFO SetupDiCreateDeviceInfoList(const GUID* class_guid, HWND parent) override;
    BOOL SetupDiOpenDeviceInterfaceW(HDEVINFO set, PCWSTR path, DWORD flags,
                                     PSP_DEVICE_INTERFACE_DATA data) override;
    BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) override;
    BOOL SetupDiOpenDeviceInfoW(HDEVINFO set, PCWSTR instance_id, HWND parent, DWORD flags,
                                PSP_DEVINFO_DATA data) override;
    BOOL SetupDiGetDevicePropertyW(HDEVINFO set, PSP_DEVINFO_DATA data, const DEVPROPKEY* key,
                                   DEVPROPTYPE* type, PBYTE buffer, DWORD size, PDWORD required,
                                   DWORD flags) override;
    HDEVINFO SetupDiGetClassDevsW(const GUID* class_guid, PCWSTR enumerator, HWND parent,
                                  DWORD flags) override;
    BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) override;
    BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* class_guid,
                                     DWORD index, PSP_DEVICE_INTERFACE_DATA data) override;
    // A call with a null `detail` and a zero `size` fails with ERROR_INSUFFICIENT_BUFFER and sets
    // `required`, which gives the size of the buffer for the real call.
    BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                          PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size,
                                          PDWORD required, PSP_DEVINFO_DATA device) override;

    HMODULE cfgmgr32_module() override;
    CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags) override;
    // The size answered excludes the terminating null, so the buffer passed to CM_Get_Device_IDW
    // needs one more character.
    CONFIGRET CM_Get_Device_ID_Size(PULONG length, DEVINST node, ULONG flags) override;
    CONFIGRET CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG flags) override;
    CONFIGRET CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                       PBYTE buffer, PULONG size, ULONG flags) override;

    // Registry calls in their narrow-character forms, made directly. They return an error code,
    // ERROR_SUCCESS on success, and do not set the thread's last error. A key opened here must be
    // closed with RegCloseKey.
    LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access,
                          PHKEY result) override;
    // `name_length` is in and out, counted in characters; the enumeration ends with
    // ERROR_NO_MORE_ITEMS.
    LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD reserved,
                          LPSTR class_name, LPDWORD class_length, PFILETIME last_write) override;
    LSTATUS RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD size) override;
    LSTATUS RegCloseKey(HKEY key) override;

    // Answers a Win32 error code rather than a BOOL; `info->dwSize` must be set before the call.
    DWORD BluetoothGetDeviceInfo(HANDLE radio, BLUETOOTH_DEVICE_INFO* info) override;

    // GATT calls answer an HRESULT. For the enumerations, `capacity` is how many entries the
    // buffer holds and `actual` is how many exist; a capacity of zero only asks for that count.
    HRESULT BluetoothGATTGetServices(HANDLE device, USHORT capacity,
                                     platform::BTH_LE_GATT_SERVICE* services, USHORT* actual,
                                     ULONG flags) override;
    HRESULT BluetoothGATTGetIncludedServices(HANDLE device, platform::BTH_LE_GATT_SERVICE* parent,
                                             USHORT capacity,
                                             platform::BTH_LE_GATT_SERVICE* included,
                                             USHORT* actual, ULONG flags) override;
    HRESULT BluetoothGATTGetCharacteristics(HANDLE device, platform::BTH_LE_GATT_SERVICE* service,
                                            USHORT capacity,
                                            platform::BTH_LE_GATT_CHARACTERISTIC* found,
                                            USHORT* actual, ULONG flags) override;
    HRESULT BluetoothGATTGetDescriptors(HANDLE device,
                                        platform::BTH_LE_GATT_CHARACTERISTIC* characteristic,
                                        USHORT capacity, platform::BTH_LE_GATT_DESCRIPTOR* found,
                                        USHORT* actual, ULONG flags) override;
    HRESULT BluetoothGATTGetCharacteristicValue(
        HANDLE device, platform::BTH_LE_GATT_CHARACTERISTIC* characteristic, ULONG value_size,
        platform::BTH_LE_GATT_CHARACTERISTIC_VALUE* value, USHORT* size_required,
        ULONG flags) override;
    HRESULT BluetoothGATTGetDescriptorValue(HANDLE device,
                                            platform::BTH_LE_GATT_DESCRIPTOR* descriptor,
                                            ULONG value_size,
                                            platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value,
                                            USHORT* size_required, ULONG flags) override;
    HRESULT BluetoothGATTSetDescriptorValue(HANDLE device,
                                            platform::BTH_LE_GATT_DESCRIPTOR* descriptor,
                                            platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value,
                                            ULONG flags) override;
    HRESULT BluetoothGATTSetCharacteristicValue(
        HANDLE device, platform::BTH_LE_GATT_CHARACTERISTIC* characteristic,
        platform::BTH_LE_GATT_CHARACTERISTIC_VALUE* value,
        platform::BTH_LE_GATT_RELIABLE_WRITE_CONTEXT reliable_write_context, ULONG flags) override;
    // The callback can run on another thread for as long as the registration lasts; the handle
    // written to `event_handle` ends it through BluetoothGATTUnregisterEvent.
    HRESULT BluetoothGATTRegisterEvent(HANDLE service, platform::BTH_LE_GATT_EVENT_TYPE type,
                                       PVOID parameter,
                                       platform::PFNBLUETOOTH_GATT_EVENT_CALLBACK callback,
                                       PVOID context,
                                       platform::BLUETOOTH_GATT_EVENT_HANDLE* event_handle,
                                       ULONG flags) override;
    HRESULT BluetoothGATTUnregisterEvent(platform::BLUETOOTH_GATT_EVENT_HANDLE event_handle,
                                         ULONG flags) override;

private:
    // The function tables of the libraries, filled when each loads.
    struct HidFunctions;
    struct SetupApiFunctions;
    // The configuration manager's slot uses this type, because that library's functions are looked
    // up at each call rather than kept in a table.
    struct NoFunctions;
    struct BthPropsFunctions;
    struct GattFunctions;
    // A loaded library with its table.
    template <class Functions>
    struct Module;
    // One library: owned once loaded, and published for calls that find it
    // loaded without taking the load lock.
    template <class Functions>
    struct Slot {
        // Keeps the module alive for the object's lifetime; `ready` points into it, so it must not
        // be reset while calls may still read `ready`.
        std::unique_ptr<Module<Functions>> owned; // written under load_mutex_
        // Null until the library has loaded. A caller that reads a non-null pointer can use the
        // table without load_mutex_.
        std::atomic<const Module<Functions>*> ready{nullptr};
    };

    // Returns the slot's table, loading `file` into the slot first when `ready` is still null;
    // `failure` is the text for the path where the load does not succeed.
    template <class Functions>
    const Functions& load(Slot<Functions>& slot, const wchar_t* file, const char* failure);
    // Each returns its library's table, loaded on first use; the reference stays valid while the
    // object lives.
    const HidFunctions& hid();
    const SetupApiFunctions& setupapi();
    const BthPropsFunctions& bthprops();
    const GattFunctions& gatt();

    std::mutex load_mutex_; // guards the loading of every library
    Slot<SetupApiFunctions> setupapi_;
    Slot<HidFunctions> hid_;
    Slot<NoFunctions> cfgmgr32_;
    Slot<BthPropsFunctions> bthprops_;
    Slot<GattFunctions> gatt_;
};

} // namespace portix
