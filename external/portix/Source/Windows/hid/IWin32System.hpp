/*
 * Declares the pure-virtual seam between the HID transport and Windows. Helpers take an
 * IWin32System& and call through it, as the device-tree lookups do, so a simulated system can
 * answer every call. Each function keeps the Windows parameter order and result type. Callers
 * therefore check BOOL, BOOLEAN, NTSTATUS, CONFIGRET, LSTATUS, DWORD and HRESULT results the way
 * each Windows call defines them.
 */
#pragma once

#include "platform/Bluetooth.hpp"
#include "platform/BluetoothGatt.hpp"
#include "platform/DeviceInstall.hpp"

namespace portix {

// Every Windows call of the HID transport and the classic Bluetooth bus, one
// operation per function, named after it and passing arguments and results
// through unchanged. The HID, device-installation, configuration-manager and
// Bluetooth libraries are loaded on first use, so a missing one shows up as
// PortixExceptionDynamicLinkError at the call that needs it. Tests replace the
// whole system with a simulated one.
class IWin32System {
public:
    // HID library.
    virtual void HidD_GetHidGuid(LPGUID guid) = 0;
    // Fills in the vendor id, product id and version number; returns FALSE on failure.
    virtual BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) = 0;
    // `length` is the buffer size in bytes, and the buffer receives a wide string.
    virtual BOOLEAN HidD_GetProductString(HANDLE device, PVOID buffer, ULONG length) = 0;
    // The returned data belongs to the HID library and must be released with
    // HidD_FreePreparsedData once the capabilities have been read.
    virtual BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) = 0;
    virtual BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) = 0;
    // The buffer's first byte is the report id, and `length` covers that byte and the report
    // bytes.
    virtual BOOLEAN HidD_GetFeature(HANDLE device, PVOID buffer, ULONG length) = 0;
    virtual BOOLEAN HidD_SetFeature(HANDLE device, PVOID buffer, ULONG length) = 0;
    virtual BOOLEAN HidD_GetInputReport(HANDLE device, PVOID buffer, ULONG length) = 0;
    // Returns HIDP_STATUS_SUCCESS on success, not a Boolean.
    virtual NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS caps) = 0;
    // `length` goes in as the room in `caps` and comes back as the number of entries filled.
    virtual NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, PHIDP_VALUE_CAPS caps, PUSHORT length,
                                       PHIDP_PREPARSED_DATA data) = 0;
    virtual NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, PHIDP_BUTTON_CAPS caps,
                                        PUSHORT length, PHIDP_PREPARSED_DATA data) = 0;
    // `length` works the same way for the node array.
    virtual NTSTATUS HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE nodes, PULONG length,
                                                 PHIDP_PREPARSED_DATA data) = 0;

    // Kernel.
    virtual HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share,
                               LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                               HANDLE template_file) = 0;
    // Must be read right after the failing call, before any other call on the thread can replace
    // it, as read_interface_path does.
    virtual DWORD GetLastError() = 0;
    virtual HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manual_reset,
                                BOOL initial_state, LPCWSTR name) = 0;
    // With an OVERLAPPED, a FALSE result with ERROR_IO_PENDING means the write is still running.
    // The buffer and the OVERLAPPED must stay valid until it completes.
    virtual BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written,
                           LPOVERLAPPED overlapped) = 0;
    // The same overlapped rule as for WriteFile applies to the read buffer.
    virtual BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read,
                          LPOVERLAPPED overlapped) = 0;
    virtual DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) = 0;
    // With `wait` FALSE, an unfinished operation fails with ERROR_IO_INCOMPLETE.
    virtual BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                                     BOOL wait) = 0;
    virtual BOOL CloseHandle(HANDLE object) = 0;
    // Cancelling only requests completion; the operation's memory stays in use until its
    // completion is collected.
    virtual BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) = 0;

    // Window manager: the HID bus's hidden window and its notifications.
    virtual HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter,
                                                   DWORD flags) = 0;
    // Takes the handle that RegisterDeviceNotificationW returned.
    virtual BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) = 0;
    virtual HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name,
                                 DWORD style, int x, int y, int width, int height, HWND parent,
                                 HMENU menu, HINSTANCE instance, LPVOID parameter) = 0;
    // The returned handle is released with UnregisterSuspendResumeNotification.
    virtual HPOWERNOTIFY RegisterSuspendResumeNotification(HANDLE recipient, DWORD flags) = 0;
    virtual BOOL UnregisterSuspendResumeNotification(HPOWERNOTIFY notification) = 0;

    // Device installation.
    virtual HDEVINFO SetupDiCreateDeviceInfoList(const GUID* class_guid, HWND parent) = 0;
    // Adds the device that owns `path` to `set`, where SetupDiEnumDeviceInfo can then read it at
    // index 0.
    virtual BOOL SetupDiOpenDeviceInterfaceW(HDEVINFO set, PCWSTR path, DWORD flags,
                                             PSP_DEVICE_INTERFACE_DATA data) = 0;
    // Returns FALSE past the last element.
    virtual BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) = 0;
    // Adds the device named by `instance_id` to `set` and fills `data` with its node.
    virtual BOOL SetupDiOpenDeviceInfoW(HDEVINFO set, PCWSTR instance_id, HWND parent, DWORD flags,
                                        PSP_DEVINFO_DATA data) = 0;
    // Two-call pattern: a call with too small a buffer reports the size it needs through
    // `required`.
    virtual BOOL SetupDiGetDevicePropertyW(HDEVINFO set, PSP_DEVINFO_DATA data,
                                           const DEVPROPKEY* key, DEVPROPTYPE* type, PBYTE buffer,
                                           DWORD size, PDWORD required, DWORD flags) = 0;
    // Returns INVALID_HANDLE_VALUE on failure, which DeviceInfoSet::valid checks.
    virtual HDEVINFO SetupDiGetClassDevsW(const GUID* class_guid, PCWSTR enumerator, HWND parent,
                                          DWORD flags) = 0;
    // DeviceInfoSet calls this once for each valid set it owns.
    virtual BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) = 0;
    // `index` counts the interfaces of `class_guid`; returns FALSE past the last one.
    virtual BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                             const GUID* class_guid, DWORD index,
                                             PSP_DEVICE_INTERFACE_DATA data) = 0;
    // Called first with no `detail` to learn `required`, then with a buffer of that size.
    // `detail->cbSize` must be the size of the fixed record.
    virtual BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                                  PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                                  DWORD size, PDWORD required,
                                                  PSP_DEVINFO_DATA device) = 0;

    // Configuration manager. The module, loaded on first use, is also there
    // for callers that look up a function of their own in it.
    virtual HMODULE cfgmgr32_module() = 0;
    // The configuration-manager calls succeed with CR_SUCCESS.
    virtual CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags) = 0;
    // The length leaves out the terminator, so the buffer needs one more character.
    virtual CONFIGRET CM_Get_Device_ID_Size(PULONG length, DEVINST node, ULONG flags) = 0;
    virtual CONFIGRET CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG flags) = 0;
    // `size` goes in as the room in `buffer` and comes back as the bytes needed or written.
    virtual CONFIGRET CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key,
                                               DEVPROPTYPE* type, PBYTE buffer, PULONG size,
                                               ULONG flags) = 0;

    // Registry: where the Bluetooth stack keeps the addresses of the devices it enumerated.
    virtual LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access,
                                  PHKEY result) = 0;
    // `name_length` goes in as the room in `name` and comes back without the terminator.
    // ERROR_NO_MORE_ITEMS ends the enumeration.
    virtual LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length,
                                  LPDWORD reserved, LPSTR class_name, LPDWORD class_length,
                                  PFILETIME last_write) = 0;
    // String data read here may lack a terminator, so callers bound it by `size`.
    virtual LSTATUS RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type,
                                     LPBYTE data, LPDWORD size) = 0;
    // Closes a key opened with RegOpenKeyExA.
    virtual LSTATUS RegCloseKey(HKEY key) = 0;

    // Bluetooth stack (bthprops.cpl). `info` carries the address asked for.
    virtual DWORD BluetoothGetDeviceInfo(HANDLE radio, BLUETOOTH_DEVICE_INFO* info) = 0;

    // Bluetooth LE GATT (BluetoothApis.dll), on the handle of an LE device interface.
    virtual HRESULT BluetoothGATTGetServices(HANDLE device, USHORT capacity,
                                             platform::BTH_LE_GATT_SERVICE* services,
                                             USHORT* actual, ULONG flags) = 0;
    // As with the other GATT listings, `actual` reports how many entries exist, so a call with too
    // small a capacity tells the room it needs.
    virtual HRESULT BluetoothGATTGetIncludedServices(HANDLE device,
                                                     platform::BTH_LE_GATT_SERVICE* parent,
                                                     USHORT capacity,
                                                     platform::BTH_LE_GATT_SERVICE* included,
                                                     USHORT* actual, ULONG flags) = 0;
    virtual HRESULT BluetoothGATTGetCharacteristics(HANDLE device,
                                                    platform::BTH_LE_GATT_SERVICE* service,
                                                    USHORT capacity,
                                                    platform::BTH_LE_GATT_CHARACTERISTIC* found,
                                                    USHORT* actual, ULONG flags) = 0;
    virtual HRESULT
    BluetoothGATTGetDescriptors(HANDLE device, platform::BTH_LE_GATT_CHARACTERISTIC* characteristic,
                                USHORT capacity, platform::BTH_LE_GATT_DESCRIPTOR* found,
                                USHORT* actual, ULONG flags) = 0;
    // `value_size` is the room `value` gives: its record and the bytes after it.
    virtual HRESULT BluetoothGATTGetCharacteristicValue(
        HANDLE device, platform::BTH_LE_GATT_CHARACTERISTIC* characteristic, ULONG value_size,
        platform::BTH_LE_GATT_CHARACTERISTIC_VALUE* value, USHORT* size_required, ULONG flags) = 0;
    // `size_required` gives the room that a too-small `value` would have needed.
    virtual HRESULT BluetoothGATTGetDescriptorValue(HANDLE device,
                                                    platform::BTH_LE_GATT_DESCRIPTOR* descriptor,
                                                    ULONG value_size,
                                                    platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value,
                                                    USHORT* size_required, ULONG flags) = 0;
    virtual HRESULT BluetoothGATTSetDescriptorValue(HANDLE device,
                                                    platform::BTH_LE_GATT_DESCRIPTOR* descriptor,
                                                    platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value,
                                                    ULONG flags) = 0;
    virtual HRESULT BluetoothGATTSetCharacteristicValue(
        HANDLE device, platform::BTH_LE_GATT_CHARACTERISTIC* characteristic,
        platform::BTH_LE_GATT_CHARACTERISTIC_VALUE* value,
        platform::BTH_LE_GATT_RELIABLE_WRITE_CONTEXT reliable_write_context, ULONG flags) = 0;
    // `callback` runs with `context` for each event until BluetoothGATTUnregisterEvent takes
    // `event_handle` back, so `context` must outlive the registration.
    virtual HRESULT
    BluetoothGATTRegisterEvent(HANDLE service, platform::BTH_LE_GATT_EVENT_TYPE type,
                               PVOID parameter, platform::PFNBLUETOOTH_GATT_EVENT_CALLBACK callback,
                               PVOID context, platform::BLUETOOTH_GATT_EVENT_HANDLE* event_handle,
                               ULONG flags) = 0;
    virtual HRESULT BluetoothGATTUnregisterEvent(platform::BLUETOOTH_GATT_EVENT_HANDLE event_handle,
                                                 ULONG flags) = 0;

    // The virtual destructor lets a simulated system be destroyed through this interface.
    virtual ~IWin32System() = default;
};

} // namespace portix
