// A simulated Windows for the HID transport. SetupAPI, the configuration
// manager and the HID library answer from scripted collections; opening a
// collection's path gives the client end of a fresh message-mode overlapped
// named pipe, whose far end (FakeHidEndpoint) the test drives. Registrations
// for device notifications are recorded, and arrival, removal and power
// messages are sent to the registered window the way Windows sends them:
// synchronously, with the broadcast record alive for the call. Kernel calls
// go to the real system, except where a fault is injected.
//
// Besides the HID collections it simulates the Bluetooth stack: radios
// (device interfaces of the radio class, whose handles are real event
// handles), what each radio answers about each device, the stack's custom
// events on a radio's handle, a device tree of instance ids for walking up
// from an interface to a radio, and the registry.
#pragma once

#include "Windows/hid/IWin32System.hpp"
#include "tests/winsim/FakeGattApi.hpp"
#include "tests/winsim/FakeHidCollection.hpp"
#include "tests/winsim/FakeHidEndpoint.hpp"
#include "tests/winsim/FakeRegistry.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ffbtest::windows {

class FakeWin32System : public portix::IWin32System {
public:
    FakeWin32System();
    ~FakeWin32System() override;

    // ---- script ----
    void add(FakeHidCollection collection);
    // Marks a collection present or gone for enumeration (no messages).
    void set_present(const std::wstring& path, bool present);
    // The far end of the most recent open of the path.
    std::shared_ptr<FakeHidEndpoint> endpoint(const std::wstring& path);
    // Handles of the path opened and not closed yet.
    int open_handles(const std::wstring& path);
    // Every handle handed out (files, radio and GATT handles, events) and
    // not closed through CloseHandle yet.
    int handles_open() const;
    // Calls that named a device handle after it was closed (writing to,
    // cancelling or closing it again): on Windows that number may already be
    // another handle.
    int calls_on_closed_handles() const;
    // Far ends of pipes the system still holds, of every path: those of
    // handles not closed yet and each path's most recent one. A closed pipe
    // is forgotten, so this stays flat however often a path is reopened.
    int pipes_held() const;
    int get_feature_calls(const std::wstring& path);

    // ---- messages, sent as Windows sends them ----
    // The collection becomes present and an interface arrival goes to the window.
    void plug(const std::wstring& path);
    // Its pipes are disconnected (reads fail as on a removed device), handle
    // removals go to every notification of its handles, then the interface
    // removal; it is no longer enumerated.
    void unplug(const std::wstring& path);
    // An orderly removal: query-remove for every watched handle of the path
    // (the owner closes them), then its pipes are disconnected and the
    // removal completes as in unplug().
    void remove_orderly(const std::wstring& path);
    // A handle event with the given record fields.
    LRESULT send_handle_event(WPARAM event, HDEVNOTIFY notification, HANDLE file);
    LRESULT send_interface_event(WPARAM event, const std::wstring& path);
    LRESULT send_power(bool suspending);
    LRESULT send(UINT message, WPARAM wparam, LPARAM lparam);
    HWND window() const;

    // ---- registrations ----
    // Handle notifications registered now: notification -> file handle.
    std::map<HDEVNOTIFY, HANDLE> handle_notifications() const;
    int interface_registrations() const;
    int handle_registrations_made() const;

    // ---- faults ----
    void fail_create_window(bool fail);
    // Handle registrations wait until released (the caller's request times out).
    void hold_handle_registrations(bool hold);
    // Waits until a held registration is waiting.
    bool wait_for_held_registration();
    // The next `times` WriteFile calls fail at once with `error`.
    void fail_writes(DWORD error, int times);
    // The next `times` ReadFile calls fail at once with `error`, the handle
    // and the device staying as they are.
    void fail_reads(DWORD error, int times);
    // The next `times` writes on open handles stay pending until completed
    // here or cancelled while their handle is open: as on Windows, closing
    // the handle does not end them.
    void hold_writes(int times);
    // Completes the oldest held write; false when none is held.
    bool complete_held_write();
    int held_writes() const;
    // Waits until some thread waits (with a time limit) on a held write's event.
    bool wait_for_write_waiter();
    // The next CreateEventW first runs `action` (outside the system's lock):
    // a test steps in between a caller's checks and the I/O that follows.
    void before_next_event(std::function<void()> action);
    // Cancelling a held write does not finish it (the system keeps it).
    void ignore_cancels(bool ignore);
    // A loaded-library failure for every HID call.
    void fail_hid_library(bool fail);
    // Handle registrations fail with `error` (0: they work again).
    void fail_handle_registrations(DWORD error);
    // The next CM_Get_Parent call (the first step of classifying a device's
    // transport) waits until release_parent_query(); later calls go on.
    void hold_next_parent_query();
    // Waits until the held call is waiting.
    bool wait_for_held_parent_query();
    void release_parent_query();

    // ---- Bluetooth stack ----
    // What a radio answers about one device.
    struct BluetoothAnswer {
        bool connected = false;
        bool remembered = true;
        std::wstring name;
        // Fills the whole name field, with no terminating NUL.
        bool unterminated_name = false;
    };
    // A present radio interface owned by the device node `instance_id`
    // (see add_device_node); lower or upper case as Windows spells it.
    void add_radio(const std::wstring& path, const std::wstring& instance_id = L"");
    // The radio interface becomes present and its arrival goes to the window.
    void plug_radio(const std::wstring& path);
    // Removal completes for every watched handle of the radio, then for its
    // interface; it is no longer enumerated.
    void unplug_radio(const std::wstring& path);
    // The radio's enumeration detail reports this size instead of the true one.
    void lie_about_radio_detail_size(const std::wstring& path, DWORD size);
    // Detail requests whose buffer size cannot even hold the record's fixed
    // fields (the caller wrote cbSize into a smaller buffer).
    int undersized_detail_buffers() const;
    void set_bluetooth_device(const std::wstring& radio, std::uint64_t address,
                              BluetoothAnswer answer);
    // Every BluetoothGetDeviceInfo on the radio answers `error` (0: answers again).
    void fail_radio(const std::wstring& radio, DWORD error);
    // BluetoothGetDeviceInfo throws as when bthprops.cpl lacks it.
    void fail_bluetooth_library(bool fail);
    // Radio handles opened and not closed yet.
    int open_radio_handles(const std::wstring& radio) const;
    // BluetoothGetDeviceInfo calls, and those made with a handle that is no
    // open radio handle (closed, or never one).
    int bluetooth_queries() const;
    int stale_bluetooth_queries() const;
    // The handle notification that watches the radio's open handle; null when none.
    HDEVNOTIFY radio_notification(const std::wstring& radio) const;
    HANDLE radio_handle(const std::wstring& radio) const;
    // DBT_CUSTOMEVENT on `notification` (and the handle it watches) with the
    // event GUID and payload; the record claims `claimed_size` bytes when not 0.
    LRESULT send_custom_event(HDEVNOTIFY notification, const GUID& event, const void* payload,
                              std::size_t payload_size, DWORD claimed_size = 0);
    LRESULT send_l2cap_event(HDEVNOTIFY notification, std::uint64_t address, USHORT psm,
                             bool connected, DWORD claimed_size = 0);
    LRESULT send_radio_in_range(HDEVNOTIFY notification, std::uint64_t address, ULONG flags,
                                ULONG previous_flags);
    LRESULT send_interface_event(WPARAM event, const std::wstring& path,
                                 const GUID& interface_class);

    // ---- Bluetooth LE GATT ----
    // A present device interface of the VXP GATT service (handles from gatt()).
    void add_gatt_device(const std::wstring& path, FakeGattApi::Script script);
    // The interface becomes present and its arrival goes to the window.
    void plug_gatt_device(const std::wstring& path);
    // Removal completes for every watched handle of the device, then for its
    // interface; it is no longer enumerated.
    void unplug_gatt_device(const std::wstring& path);
    FakeGattApi& gatt() { return *gatt_; }

    // ---- device tree and registry ----
    // A device node; its parent is the node of `parent_id` (none when empty).
    void add_device_node(const std::wstring& instance_id, const std::wstring& parent_id);
    // An interface path of another class (not listed by class) owned by a node.
    void add_device_interface(const std::wstring& path, const std::wstring& instance_id);
    FakeRegistry& registry() { return registry_; }

    // ---- portix::IWin32System ----
    void HidD_GetHidGuid(LPGUID guid) override;
    BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) override;
    BOOLEAN HidD_GetProductString(HANDLE device, PVOID buffer, ULONG length) override;
    BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) override;
    BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) override;
    BOOLEAN HidD_GetFeature(HANDLE device, PVOID buffer, ULONG length) override;
    BOOLEAN HidD_SetFeature(HANDLE device, PVOID buffer, ULONG length) override;
    BOOLEAN HidD_GetInputReport(HANDLE device, PVOID buffer, ULONG length) override;
    NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS caps) override;
    NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, PHIDP_VALUE_CAPS caps, PUSHORT length,
                               PHIDP_PREPARSED_DATA data) override;
    NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, PHIDP_BUTTON_CAPS caps, PUSHORT length,
                                PHIDP_PREPARSED_DATA data) override;
    NTSTATUS HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE nodes, PULONG length,
                                         PHIDP_PREPARSED_DATA data) override;
    HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                       DWORD disposition, DWORD flags, HANDLE template_file) override;
    DWORD GetLastError() override;
    HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manual_reset, BOOL initial_state,
                        LPCWSTR name) override;
    BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written,
                   LPOVERLAPPED overlapped) override;
    BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read,
                  LPOVERLAPPED overlapped) override;
    DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) override;
    BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                             BOOL wait) override;
    BOOL CloseHandle(HANDLE object) override;
    BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) override;
    HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) override;
    BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) override;
    HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style,
                         int x, int y, int width, int height, HWND parent, HMENU menu,
                         HINSTANCE instance, LPVOID parameter) override;
    HPOWERNOTIFY RegisterSuspendResumeNotification(HANDLE recipient, DWORD flags) override;
    BOOL UnregisterSuspendResumeNotification(HPOWERNOTIFY notification) override;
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
    BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                          PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size,
                                          PDWORD required, PSP_DEVINFO_DATA device) override;
    // The simulated configuration manager is no library: null.
    HMODULE cfgmgr32_module() override;
    CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags) override;
    CONFIGRET CM_Get_Device_ID_Size(PULONG length, DEVINST node, ULONG flags) override;
    CONFIGRET CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG flags) override;
    CONFIGRET CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                       PBYTE buffer, PULONG size, ULONG flags) override;
    LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access,
                          PHKEY result) override;
    LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD reserved,
                          LPSTR class_name, LPDWORD class_length, PFILETIME last_write) override;
    LSTATUS RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD size) override;
    LSTATUS RegCloseKey(HKEY key) override;
    DWORD BluetoothGetDeviceInfo(HANDLE radio, BLUETOOTH_DEVICE_INFO* info) override;
    HRESULT BluetoothGATTGetServices(HANDLE device, USHORT capacity,
                                     platform::BTH_LE_GATT_SERVICE* services, USHORT* actual,
                                     ULONG flags) override;
    // Included services and characteristic reads are not simulated: E_NOTIMPL.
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
    HRESULT BluetoothGATTRegisterEvent(HANDLE service, platform::BTH_LE_GATT_EVENT_TYPE type,
                                       PVOID parameter,
                                       platform::PFNBLUETOOTH_GATT_EVENT_CALLBACK callback,
                                       PVOID context,
                                       platform::BLUETOOTH_GATT_EVENT_HANDLE* event_handle,
                                       ULONG flags) override;
    HRESULT BluetoothGATTUnregisterEvent(platform::BLUETOOTH_GATT_EVENT_HANDLE event_handle,
                                         ULONG flags) override;

    // Node numbers: a collection's node is 100 + its index, its own parent 1000 + index.
    static constexpr DEVINST kFirstNode = 100;
    static constexpr DEVINST kFirstParent = 1000;
    // Nodes added with add_device_node: 5000 + their index.
    static constexpr DEVINST kFirstTreeNode = 5000;

private:
    struct Collection {
        FakeHidCollection script;
        // Far ends of the pipes whose client handle is still open.
        std::map<HANDLE, std::shared_ptr<FakeHidEndpoint>> open_endpoints;
        // The most recent far end, kept after its close for endpoint().
        std::shared_ptr<FakeHidEndpoint> latest;
        int open_handles = 0;
    };
    // An interface that is not a HID collection: a radio, or one of add_device_interface.
    struct Interface {
        std::wstring path;
        GUID interface_class{};
        std::wstring instance_id; // its device node
        bool present = true;
        DWORD lie_about_detail_size = 0;
        // A radio's answers by address, and its injected failure.
        std::map<std::uint64_t, BluetoothAnswer> devices;
        DWORD error = ERROR_SUCCESS;
    };
    struct TreeNode {
        std::wstring instance_id;
        std::wstring parent_id;
    };
    struct Set {
        std::vector<std::size_t> interfaces; // collection indexes
        std::vector<std::size_t> others;     // indexes into interfaces_
        std::vector<DEVINST> nodes;          // opened by instance id
    };

    std::vector<std::pair<HDEVNOTIFY, HANDLE>> watched_handles(const std::wstring& path);
    bool closed_by_owner(HANDLE file);
    Collection* find_path(const std::wstring& path);       // under state_mutex_
    Collection* find_handle(HANDLE handle);                // under state_mutex_
    Collection* find_preparsed(PHIDP_PREPARSED_DATA data); // under state_mutex_
    Collection* find_node(DEVINST node);                   // under state_mutex_
    const Collection* find_parent(DEVINST node);           // under state_mutex_
    Interface* find_interface(const std::wstring& path);   // under state_mutex_
    const Interface* find_interface(const std::wstring& path) const;
    const TreeNode* find_tree_node(DEVINST node) const;          // under state_mutex_
    DEVINST tree_node_of(const std::wstring& instance_id) const; // under state_mutex_; 0: none
    Interface* radio_of_handle(HANDLE handle);                   // under state_mutex_
    DEVINST parent_of(std::size_t index) const;

    mutable std::mutex state_mutex_; // guards every member below
    std::condition_variable held_changed_;
    std::vector<Collection> collections_;
    std::map<HANDLE, std::size_t> handles_;
    std::set<HANDLE> closed_; // handed-out handles closed through CloseHandle
    std::set<HANDLE> ledger_; // every handle handed out and not closed yet
    std::map<std::uintptr_t, Set> sets_;
    std::uintptr_t next_set_ = 0x5E70;
    std::map<HDEVNOTIFY, HANDLE> handle_notes_;
    std::set<HDEVNOTIFY> interface_notes_;
    std::uintptr_t next_note_ = 0x7000;
    int handle_registrations_made_ = 0;
    int calls_on_closed_handles_ = 0;
    HWND window_ = nullptr;
    bool fail_window_ = false;
    bool hold_registrations_ = false;
    int held_waiting_ = 0;
    DWORD write_error_ = 0;
    int write_failures_ = 0;
    DWORD read_error_ = 0;
    int read_failures_ = 0;
    bool fail_hid_ = false;
    int writes_to_hold_ = 0;
    bool ignore_cancels_ = false;
    std::function<void()> before_next_event_;
    int write_waiters_ = 0;
    struct HeldWrite {
        LPOVERLAPPED overlapped;
        DWORD length;
        HANDLE file;
    };
    std::vector<HeldWrite> held_writes_;
    DWORD handle_registration_error_ = 0;
    bool hold_next_parent_ = false;
    bool parent_query_held_ = false;
    int undersized_detail_buffers_ = 0;

    std::vector<Interface> interfaces_;
    std::vector<TreeNode> tree_;
    std::map<HANDLE, std::size_t> radio_handles_; // open radio handle -> index into interfaces_
    bool fail_bluetooth_ = false;
    int bluetooth_queries_ = 0;
    int stale_bluetooth_queries_ = 0;

    FakeRegistry registry_;

    // Its own lock; called under state_mutex_, never calling back.
    std::unique_ptr<FakeGattApi> gatt_ = std::make_unique<FakeGattApi>();
};

} // namespace ffbtest::windows
