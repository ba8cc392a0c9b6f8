/*
 * Tracks Bluetooth radios and devices on Windows, built on top of the HID bus (Win32Bus), whose
 * window thread delivers device-change messages and owns the handle registrations. ensure_started
 * subscribes this bus to its own Internal events and takes the system-call layer from that window
 * thread. It then registers for radio interface arrivals and opens every radio present.
 * on_device_change turns radio arrivals and removals into Internal notifications, handled by
 * onRadioArrival/onRadioRemoval, and turns custom events on a radio's handle into connect,
 * disconnect, pairing and unpair reports on per-address device objects. Radio state lives in three
 * maps under radio_mutex_. Devices are looked up by key in the registry, and their state is asked
 * of the stack through the usable radios.
 */
#include "Windows/bluetooth/BluetoothMicrosoftBus.hpp"

#include "Windows/bluetooth/BluetoothMicrosoftDevice.hpp"
#include "Windows/hid/DeviceInfoSet.hpp"
#include "Windows/hid/DeviceTree.hpp"
#include "Windows/hid/RegistryKey.hpp"
#include "Windows/hid/Win32Bus.hpp"
#include "Windows/hid/Win32Strings.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>

namespace portix {
namespace {

// The L2CAP channel of a HID device's input reports: a connection on it is
// the device connecting.
constexpr USHORT kHidInterruptPsm = 0x13;
// BTH_DEVICE_INFO flags: both set while a device is linked to the radio; the
// pairing flags whose clearing means the device was unpaired.
constexpr ULONG kLinkedFlags = 0x00020000 | 0x00000020;
constexpr ULONG kPairingFlags = 0x00020010;

// A subkey name of the Bluetooth enumerators' keys; Windows makes none longer.
constexpr DWORD kLongestKeyName = 256;
// The buffer the "ParentIDPrefix" value is read into.
constexpr DWORD kParentIdPrefixBytes = 80;
// Hex digits at the end of an LE service key's name that spell the address.
constexpr std::size_t kAddressDigits = 12;

// Registry roots under HKEY_LOCAL_MACHINE searched by find_in_registry: the first for classic
// devices, the second for low-energy ones.
constexpr const char* kClassicEnumerator = "SYSTEM\\CurrentControlSet\\Enum\\BTHENUM";
constexpr const char* kLowEnergyEnumerator = "SYSTEM\\CurrentControlSet\\Enum\\BTHLEDevice";

// Lower-cases ASCII letters only. The cast to unsigned char keeps std::tolower defined for bytes
// above 127, e.g. "BTHENUM_Dev" becomes "bthenum_dev".
std::string lower(std::string text) {
    for (auto& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The radio path of a device-interface record of the radio class, read only
// within the size the record gives; empty for any other record.
std::string radio_interface_name(const DEV_BROADCAST_HDR* header) {
    // The record must reach at least one wide character past the name's offset before any of the
    // name is looked at.
    constexpr std::size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < kNameOffset + sizeof(wchar_t)) {
        return {};
    }
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    if (record->dbcc_classguid != platform::kBluetoothRadioInterface) {
        return {};
    }
    // The name may only use what lies inside dbch_size: with 20 bytes past the offset, 10
    // characters are searched. A name with no terminator in that span is refused.
    const std::size_t characters = (header->dbch_size - kNameOffset) / sizeof(wchar_t);
    if (std::wmemchr(record->dbcc_name, L'\0', characters) == nullptr) {
        return {};
    }
    // The path is converted from the record's wide string to lower-case UTF-8.
    return wide_to_lower_utf8(record->dbcc_name);
}

// The name the stack gave, ending within its field however the stack filled it.
std::string device_name(const BLUETOOTH_DEVICE_INFO& info) {
    // wcsnlen stops at the field's size, so a name that fills szName with no terminator is still
    // cut inside it.
    const std::wstring name(info.szName, wcsnlen(info.szName, BLUETOOTH_MAX_NAME_SIZE));
    return wide_to_utf8(name.c_str());
}

// Only dwSize and the address are set and the rest is zeroed: BluetoothGetDeviceInfo uses the
// address to pick the device and fills in the other fields.
BLUETOOTH_DEVICE_INFO device_info_query(std::uint64_t address) {
    BLUETOOTH_DEVICE_INFO info{};
    info.dwSize = sizeof(info);
    info.Address.ullLong = address;
    return info;
}

// The name of subkey `index`; false when there is none.
bool subkey_name(IWin32System& system, HKEY key, DWORD index, std::string& name) {
    // The buffer has one byte spare for the terminator, and length passes that capacity in and the
    // copied length out.
    char buffer[kLongestKeyName + 1] = {};
    DWORD length = kLongestKeyName + 1;
    if (system.RegEnumKeyExA(key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    // The bound is capped at kLongestKeyName, so a reported length is never trusted past the
    // buffer.
    name.assign(buffer, strnlen(buffer, std::min<DWORD>(length, kLongestKeyName)));
    return true;
}

// Whether a device instance is the one behind `key`: its name occurs in the
// key, or else its parent-id prefix does (the HID interface's instance id
// starts with it). An empty name or prefix matches nothing.
bool instance_matches(IWin32System& system, HKEY instance, const std::string& name,
                      const std::string& key) {
    // The match is done against the instance name lower-cased. `key` itself is not lowered, so it
    // must already be lower case for any match.
    if (!name.empty() && key.find(lower(name)) != std::string::npos) {
        return true;
    }
    // A value longer than 80 bytes makes the query fail, and the instance then does not match by
    // prefix.
    char prefix[kParentIdPrefixBytes] = {};
    DWORD size = sizeof(prefix);
    DWORD type = 0;
    if (system.RegQueryValueExA(instance, "ParentIDPrefix", nullptr, &type,
                                reinterpret_cast<LPBYTE>(prefix), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    // strnlen is bounded by the size returned, so a value stored without a terminator is cut at
    // its reported size.
    const std::string text(prefix, strnlen(prefix, std::min<DWORD>(size, sizeof(prefix))));
    return !text.empty() && key.find(text) != std::string::npos;
}

bool read_address_value(IWin32System& system, HKEY parameters, std::uint64_t& address) {
    std::uint64_t value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    // Only a value exactly eight bytes long is taken as the address; any other size leaves
    // `address` untouched.
    if (system.RegQueryValueExA(parameters, "BluetoothAddress", nullptr, &type,
                                reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
        size != sizeof(value)) {
        return false;
    }
    address = value;
    return true;
}

// The address spelled by the last twelve characters of a service key's name,
// most significant digit first; false unless all twelve are hex digits.
bool address_from_name(const std::string& name, std::uint64_t& address) {
    // The name must be longer than twelve characters; a name of exactly twelve has nothing before
    // the digits and is refused.
    if (name.size() <= kAddressDigits) {
        return false;
    }
    std::uint64_t value = 0;
    for (char c : name.substr(name.size() - kAddressDigits)) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        const char digit = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Each digit adds four bits, so twelve digits fill 48 bits: a name ending in
        // "0123456789ab" gives 0x0123456789AB.
        value = (value << 4) |
                static_cast<std::uint64_t>(digit <= '9' ? digit - '0' : digit - 'a' + 10);
    }
    address = value;
    return true;
}

} // namespace

// With a HID bus, this bus's executor and its job queue are the HID bus's queue. Without one, it
// falls back to executor() and the radios are never opened, because ensure_started then fails.
BluetoothMicrosoftBus::BluetoothMicrosoftBus(const std::shared_ptr<Win32Bus>& system_bus,
                                             bool enabled)
    : system_bus_(system_bus), enabled_(enabled),
      bus_executor_(system_bus ? system_bus->job_queue() : executor(), this) {
    if (system_bus) {
        set_job_queue(system_bus->job_queue());
    }
}

// The maps are moved out under the lock so that the unregistering, which calls into the HID bus,
// runs without radio_mutex_ held.
BluetoothMicrosoftBus::~BluetoothMicrosoftBus() {
    std::map<HDEVNOTIFY, std::string> paths;
    std::map<std::string, HANDLE> handles;
    {
        std::unique_lock lock(radio_mutex_);
        paths.swap(radio_paths_);
        handles.swap(radio_handles_);
        radio_notifications_.clear();
    }
    // Without the HID bus its window thread has already closed the radios'
    // handles with their notifications.
    if (auto bus = system_bus_.lock()) {
        // The notification → path → handle chain is followed for each radio; a radio without a
        // stored handle is skipped.
        for (const auto& [notification, path] : paths) {
            auto it = handles.find(path);
            if (it != handles.end()) {
                bus->unregister_handle_notification(notification, it->second);
            }
        }
        if (interface_notification_ != nullptr) {
            bus->unregister_interface_notification(interface_notification_);
        }
    }
    interface_notification_ = nullptr;
}

// Devices of this bus are not listed. They are reached through device(key), so this call only
// reports success with an empty list.
std::vector<std::shared_ptr<IHardwareDevice>> BluetoothMicrosoftBus::devices() {
    set_last_error_code(ErrorCode::Success);
    return {};
}

// Null until ensure_started or registry_system has stored the HID bus's system-call layer.
std::shared_ptr<IWin32System> BluetoothMicrosoftBus::system() {
    std::lock_guard lock(system_mutex_);
    return system_;
}

// Errors go to the HID bus's reporting. Once that bus is gone they are dropped.
void BluetoothMicrosoftBus::report(const char* source) {
    if (auto bus = system_bus_.lock()) {
        bus->report_unreported_error(source);
    }
}

// ---- start ----

bool BluetoothMicrosoftBus::ensure_started() {
    // Double-checked: the atomic flag is read again under start_mutex_. It is set only after every
    // step has succeeded, so a failed start is tried again by the next call.
    if (started_.load()) {
        return true;
    }
    std::lock_guard start(start_mutex_);
    if (started_.load()) {
        return true;
    }
    if (!enabled_) {
        set_last_error_code(ErrorCode::IgnoringBluetoothDevice);
        return false;
    }
    auto bus = system_bus_.lock();
    if (!bus) {
        set_last_error_code(ErrorCode::ShuttingDown);
        return false;
    }
    try {
        // Internal notifications posted by on_device_change reach this bus through bus_executor_.
        // A std::bad_weak_ptr from shared_from_this is mapped to ShuttingDown below.
        Subscriber<Internal>::subscribe(shared_from_this(), bus_executor_.get_safe_executor());
        std::shared_ptr<IWin32System> system;
        // The HID bus starts its window thread if needed and hands back its system-call layer
        // through `system`.
        bus->ensure_window_thread(nullptr, &system);
        {
            std::lock_guard lock(system_mutex_);
            system_ = system;
        }
        if (interface_notification_ == nullptr) {
            // Without it the radios present now are still watched; arrivals are missed.
            interface_notification_ =
                bus->register_interface_notification(platform::kBluetoothRadioInterface);
        }
        // Radios already present are opened here, since only arrivals after the registration would
        // be reported by message.
        enumerate_radios(*system);
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
        return false;
    } catch (const std::bad_weak_ptr&) {
        set_last_error_code(ErrorCode::ShuttingDown);
        return false;
    }
    started_.store(true);
    return true;
}

void BluetoothMicrosoftBus::enumerate_radios(IWin32System& system) {
    // Lists the present radio interfaces. An invalid set means there are no radios to open and is
    // not an error here.
    DeviceInfoSet set(system,
                      system.SetupDiGetClassDevsW(&platform::kBluetoothRadioInterface, nullptr,
                                                  nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set.valid()) {
        return;
    }
    // Enumeration stops at the first index the call refuses, whether because the list has ended or
    // for any other failure.
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof(data);
        if (!system.SetupDiEnumDeviceInterfaces(
                set.get(), nullptr, &platform::kBluetoothRadioInterface, index, &data)) {
            break;
        }
        const std::string radio = read_interface_path(system, set.get(), data);
        if (!radio.empty()) {
            onRadioArrival(radio);
        }
    }
}

// ---- radios ----

void BluetoothMicrosoftBus::onRadioArrival(std::string radio) {
    {
        // radio_change_mutex_ makes the check and the open one step with respect to
        // onRadioRemoval. radio_mutex_ is only shared here because open_radio takes it exclusively
        // itself.
        std::lock_guard change(radio_change_mutex_);
        bool known = false;
        {
            std::shared_lock lock(radio_mutex_);
            known = radio_handles_.count(radio) != 0;
        }
        if (!known && !open_radio(radio)) {
            return;
        }
    }
    // External subscribers hear of the arrival even when the radio was already open, as after a
    // cancelled removal query.
    Producer<External>::notify([radio](External* s) { s->onRadioArrival(radio); },
                               "RadioArrivalRemovalInternal::onRadioArrival");
}

bool BluetoothMicrosoftBus::open_radio(const std::string& radio) {
    auto system = this->system();
    if (!system) {
        set_last_error_code(ErrorCode::ShuttingDown);
        return false;
    }
    auto wide = utf8_to_wide_buffer(radio);
    // The radio is opened shared and overlapped with read/write access, for notification
    // registration and the queries made on its handle.
    HANDLE handle = system->CreateFileW(wide.data(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        set_last_error(ErrorCode::Win32PnPFailure, "CreateFile", system->GetLastError());
        report("BluetoothMicrosoftBus::onRadioArrival");
        return false;
    }
    auto bus = system_bus_.lock();
    if (!bus) {
        system->CloseHandle(handle);
        set_last_error_code(ErrorCode::ShuttingDown);
        return false;
    }
    // Registering the handle makes the stack's custom events for this radio arrive at
    // on_device_change as DBT_CUSTOMEVENT carrying this notification.
    HDEVNOTIFY notification = bus->register_handle_notification(handle);
    if (notification == nullptr) {
        // The registration failed on the window thread; the request handed
        // its Windows error back in this thread's last error.
        const std::uint32_t error = last_error_status().sys;
        // On a failed registration the handle is still this bus's, so it is closed here.
        system->CloseHandle(handle);
        set_last_error(ErrorCode::Win32PnPFailure,
                       "registerDeviceNotificationAndTakeOwnershipOfHandle", error);
        report("BluetoothMicrosoftBus::onRadioArrival");
        return false;
    }
    std::unique_lock lock(radio_mutex_);
    // The three maps are kept in step: path → handle, handle → notification, notification → path.
    // radio_for_notification and usable_radios_locked depend on all three.
    radio_handles_[radio] = handle;
    radio_notifications_[handle] = notification;
    radio_paths_[notification] = radio;
    return true;
}

void BluetoothMicrosoftBus::onRadioRemoval(std::string radio) {
    bool known = false;
    {
        std::lock_guard change(radio_change_mutex_);
        HANDLE handle = nullptr;
        HDEVNOTIFY notification = nullptr;
        {
            // Forgotten before its handle is closed: no question to the
            // stack uses the handle from here on.
            std::unique_lock lock(radio_mutex_);
            auto it = radio_handles_.find(radio);
            if (it != radio_handles_.end()) {
                known = true;
                handle = it->second;
                auto note = radio_notifications_.find(handle);
                if (note != radio_notifications_.end()) {
                    notification = note->second;
                    radio_notifications_.erase(note);
                }
                radio_paths_.erase(notification);
                radio_handles_.erase(it);
            }
        }
        if (known) {
            if (auto bus = system_bus_.lock()) {
                // Unregistering runs outside radio_mutex_ but inside the change lock, so a new
                // arrival of the same path cannot be opened in between.
                bus->unregister_handle_notification(notification, handle);
            }
        }
    }
    if (known) {
        // Devices are copied out under device_mutex_, so that their disconnect reports run without
        // that lock held.
        std::vector<std::shared_ptr<BluetoothMicrosoftDevice>> devices;
        {
            std::lock_guard lock(device_mutex_);
            for (const auto& [address, device] : devices_by_address_) {
                (void)address;
                devices.push_back(device);
            }
        }
        for (const auto& device : devices) {
            const std::string through = device->radio_path({}, 6);
            // Only devices whose current radio is the removed one are reported disconnected; an
            // empty path never matches.
            if (!through.empty() && through == radio) {
                device->report_disconnect(radio);
            }
        }
    }
    // External subscribers hear of the removal even for a radio this bus never opened.
    Producer<External>::notify([radio](External* s) { s->onRadioRemoval(radio); },
                               "RadioArrivalRemovalInternal::onRadioRemoval");
}

// An empty result means the notification is not one of this bus's radios, and the event that
// carried it is ignored.
std::string BluetoothMicrosoftBus::radio_for_notification(HDEVNOTIFY notification) {
    std::shared_lock lock(radio_mutex_);
    auto it = radio_paths_.find(notification);
    return it != radio_paths_.end() ? it->second : std::string();
}

std::vector<BluetoothMicrosoftBus::Radio>
BluetoothMicrosoftBus::usable_radios_locked(const std::string* only) {
    std::vector<Radio> radios;
    auto bus = system_bus_.lock();
    if (!bus) {
        return radios; // its window thread closed the handles
    }
    for (const auto& [path, handle] : radio_handles_) {
        if (only != nullptr && path != *only) {
            continue;
        }
        auto note = radio_notifications_.find(handle);
        // A removal query may have made the HID bus close the handle before
        // the radio's removal reached this bus: such a handle value is not
        // the radio's any more.
        if (note == radio_notifications_.end() ||
            !bus->has_handle_notification(note->second, handle)) {
            continue;
        }
        radios.push_back({path, handle, note->second});
    }
    return radios;
}

bool BluetoothMicrosoftBus::has_radio(const std::string& radio) {
    std::shared_lock lock(radio_mutex_);
    // kUnknownRadio asks whether any radio is open at all.
    if (radio == kUnknownRadio) {
        return !radio_handles_.empty();
    }
    return radio_handles_.count(radio) != 0;
}

// ---- device-change messages ----

void BluetoothMicrosoftBus::on_device_change(unsigned event, const void* header_pointer) {
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(header_pointer);
    // The header's size is checked before its type is read, so a truncated record is dropped.
    if (header == nullptr || header->dbch_size < sizeof(DEV_BROADCAST_HDR)) {
        return;
    }
    switch (event) {
    case DBT_DEVICEARRIVAL:
    // A failed removal query counts as an arrival, so the radio closed on the query is opened
    // again.
    case DBT_DEVICEQUERYREMOVEFAILED: {
        const std::string radio = radio_interface_name(header);
        if (!radio.empty()) {
            // Radio changes are posted as Internal notifications rather than handled here on the
            // window thread.
            Producer<Internal>::notify([radio](Internal* s) { s->onRadioArrival(radio); },
                                       "RadioArrivalRemovalInternal::onRadioArrival");
        }
        return;
    }
    case DBT_DEVICEQUERYREMOVE:
    // On a removal query the radio is closed, so its open handle does not hold the removal back.
    case DBT_DEVICEREMOVECOMPLETE: {
        const std::string radio = radio_interface_name(header);
        if (!radio.empty()) {
            Producer<Internal>::notify([radio](Internal* s) { s->onRadioRemoval(radio); },
                                       "RadioArrivalRemovalInternal::onRadioRemoval");
        }
        return;
    }
    case DBT_CUSTOMEVENT: {
        constexpr std::size_t kDataOffset = offsetof(DEV_BROADCAST_HANDLE, dbch_data);
        if (header->dbch_devicetype != DBT_DEVTYP_HANDLE || header->dbch_size < kDataOffset) {
            return;
        }
        const auto* record = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(header);
        // The payload size given is what the record says lies past dbch_data.
        on_custom_event(*record, record->dbch_data, header->dbch_size - kDataOffset);
        return;
    }
    default:
        return;
    }
}

void BluetoothMicrosoftBus::on_custom_event(const DEV_BROADCAST_HANDLE& record, const void* data,
                                            std::size_t data_size) {
    const GUID event = record.dbch_eventguid;
    if (event == platform::kBluetoothL2capEvent) {
        // The payload is read only as far as the record says it reaches.
        if (data_size < sizeof(BTH_L2CAP_EVENT_INFO)) {
            return;
        }
        BTH_L2CAP_EVENT_INFO info;
        // memcpy copies the payload into an aligned local rather than reading it in place.
        std::memcpy(&info, data, sizeof(info));
        if (info.psm != kHidInterruptPsm) {
            return;
        }
        // Only the stack's events on a radio this bus watches count.
        const std::string radio = radio_for_notification(record.dbch_hdevnotify);
        if (radio.empty()) {
            return;
        }
        if (info.connected != 0) {
            // A connection creates a classic device for an unknown address. A disconnection is
            // reported only to a device already known.
            device_for_address(info.bthAddress, kClassic)->report_connect(radio);
        } else if (auto device = find_device(info.bthAddress)) {
            device->report_disconnect(radio);
        }
        return;
    }
    if (event == platform::kBluetoothRadioInRange) {
        if (data_size < sizeof(BTH_RADIO_IN_RANGE)) {
            return;
        }
        BTH_RADIO_IN_RANGE info;
        std::memcpy(&info, data, sizeof(info));
        const std::string radio = radio_for_notification(record.dbch_hdevnotify);
        if (radio.empty()) {
            return;
        }
        const ULONG current = info.deviceInfo.flags;
        const ULONG previous = info.previousDeviceFlags;
        // Flags that changed: e.g. previous = kLinkedFlags and current = 0 gives cleared =
        // kLinkedFlags, which is a disconnect below.
        const ULONG cleared = previous & ~current;
        const ULONG set = current & ~previous;
        auto device = find_device(info.deviceInfo.address);
        if (device) {
            // A known device gets a pairing update for every in-range event, whatever flags
            // changed.
            device->report_pairing_update(radio);
            if ((previous & kLinkedFlags) == kLinkedFlags && (cleared & kLinkedFlags) != 0) {
                device->report_disconnect(radio);
            }
            if ((cleared & kPairingFlags) != 0) {
                device->report_unpair(radio);
            }
        }
        // A connect needs both linked flags set now with at least one of them newly set; an
        // address never seen before becomes a low-energy device.
        if ((current & kLinkedFlags) == kLinkedFlags && (set & kLinkedFlags) != 0) {
            if (!device) {
                device = device_for_address(info.deviceInfo.address, kLowEnergy);
            }
            device->report_connect(radio);
        }
    }
    // HCI events, vendor events and any other: nothing to do.
}

// ---- devices ----

std::string BluetoothMicrosoftBus::address_text(std::uint64_t address) {
    char text[16] = {};
    // Fourteen characters plus the terminator fit the buffer: 0x0123456789AB prints as
    // "0123:45:6789AB". Bits above 48 are dropped.
    std::snprintf(text, sizeof(text), "%02X%02X:%02X:%02X%02X%02X",
                  static_cast<unsigned>((address >> 40) & 0xFF),
                  static_cast<unsigned>((address >> 32) & 0xFF),
                  static_cast<unsigned>((address >> 24) & 0xFF),
                  static_cast<unsigned>((address >> 16) & 0xFF),
                  static_cast<unsigned>((address >> 8) & 0xFF),
                  static_cast<unsigned>(address & 0xFF));
    return text;
}

std::shared_ptr<BluetoothMicrosoftDevice>
BluetoothMicrosoftBus::find_device(std::uint64_t address) {
    std::lock_guard lock(device_mutex_);
    auto it = devices_by_address_.find(address);
    return it != devices_by_address_.end() ? it->second : nullptr;
}

std::shared_ptr<BluetoothMicrosoftDevice>
BluetoothMicrosoftBus::device_for_address(std::uint64_t address, int kind) {
    if (auto found = find_device(address)) {
        return found;
    }
    // The device is made outside device_mutex_. emplace keeps whichever entry was stored first,
    // and the extra one is discarded.
    auto made = std::make_shared<BluetoothMicrosoftDevice>(shared_from_this(),
                                                           address_text(address), address, kind);
    std::lock_guard lock(device_mutex_);
    // One device per address, even when two threads made one at once.
    return devices_by_address_.emplace(address, std::move(made)).first->second;
}

// Results are cached per key, including null: a key found in neither enumerator returns null
// afterwards without another registry search.
std::shared_ptr<IBluetoothDevice> BluetoothMicrosoftBus::device(std::string key) {
    {
        std::lock_guard lock(key_cache_mutex_);
        auto it = key_cache_.find(key);
        if (it != key_cache_.end()) {
            return it->second;
        }
    }
    std::shared_ptr<IBluetoothDevice> found;
    try {
        found = find_in_registry(key, kClassic);
        if (!found) {
            found = find_in_registry(key, kLowEnergy);
        }
    } catch (const PortixException& e) {
        // Not remembered: the next question tries again.
        set_last_error_from_exception(e);
        return nullptr;
    }
    std::lock_guard lock(key_cache_mutex_);
    return key_cache_.emplace(std::move(key), std::move(found)).first->second;
}

std::shared_ptr<BluetoothMicrosoftDevice>
BluetoothMicrosoftBus::find_in_registry(const std::string& key, int kind) {
    const char* root = kind == kClassic     ? kClassicEnumerator
                       : kind == kLowEnergy ? kLowEnergyEnumerator
                                            : nullptr;
    auto system = registry_system();
    if (root == nullptr || !system) {
        return nullptr;
    }
    IWin32System& sys = *system;
    RegistryKey enumerator(sys, HKEY_LOCAL_MACHINE, root, KEY_ENUMERATE_SUB_KEYS);
    if (!enumerator.valid()) {
        return nullptr;
    }
    std::string service;
    for (DWORD i = 0; subkey_name(sys, enumerator.get(), i, service); ++i) {
        // A service key is searched only when its lower-cased name appears in `key`.
        if (service.empty() || key.find(lower(service)) == std::string::npos) {
            continue;
        }
        RegistryKey service_key(sys, enumerator.get(), service.c_str(), KEY_ENUMERATE_SUB_KEYS);
        if (!service_key.valid()) {
            continue;
        }
        std::string instance;
        for (DWORD j = 0; subkey_name(sys, service_key.get(), j, instance); ++j) {
            RegistryKey instance_key(sys, service_key.get(), instance.c_str(),
                                     KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE);
            if (!instance_key.valid() ||
                !instance_matches(sys, instance_key.get(), instance, key)) {
                continue;
            }
            RegistryKey parameters(sys, instance_key.get(), "Device Parameters", KEY_QUERY_VALUE);
            if (!parameters.valid()) {
                continue;
            }
            std::uint64_t address = 0;
            // The address comes from the stored "BluetoothAddress" value when present, otherwise
            // from the last twelve hex digits of the service key's name.
            if (read_address_value(sys, parameters.get(), address) ||
                address_from_name(service, address)) {
                return device_for_address(address, kind);
            }
        }
    }
    return nullptr;
}

std::shared_ptr<IWin32System> BluetoothMicrosoftBus::registry_system() {
    if (auto system = this->system()) {
        return system;
    }
    // Asked before the start: the HID bus's system-call layer, which starting
    // its window thread makes. The radios stay unopened.
    auto bus = system_bus_.lock();
    if (!bus) {
        set_last_error_code(ErrorCode::ShuttingDown);
        return nullptr;
    }
    std::shared_ptr<IWin32System> system;
    bus->ensure_window_thread(nullptr, &system);
    // Another thread may have stored a system meanwhile; that one is kept and returned.
    std::lock_guard lock(system_mutex_);
    if (!system_) {
        system_ = system;
    }
    return system_;
}

// ---- questions to the stack ----

bool BluetoothMicrosoftBus::get_connect_state_via_bgdi(std::uint64_t address, int kind,
                                                       bool* connected, std::string* radio,
                                                       std::string* name) {
    // With no usable radio the result stays NoBluetoothRadio and false is returned.
    ErrorCode result = ErrorCode::NoBluetoothRadio;
    std::uint32_t os_error = 0;
    BLUETOOTH_DEVICE_INFO info = device_info_query(address);
    auto system = this->system();
    // The shared lock is held across the stack calls, so onRadioRemoval, which needs it
    // exclusively, cannot drop a radio while its handle is in use.
    std::shared_lock lock(radio_mutex_);
    const auto radios = system ? usable_radios_locked() : std::vector<Radio>();
    for (const auto& r : radios) {
        DWORD error = ERROR_SUCCESS;
        try {
            error = system->BluetoothGetDeviceInfo(r.handle, &info);
        } catch (const PortixException& e) {
            lock.unlock();
            set_last_error_from_exception(e);
            report("update_connect_state exception");
            return false;
        }
        if (error == ERROR_SUCCESS) {
            if (name != nullptr) {
                *name = device_name(info);
            }
            // Connected counts as linked only if the stack also remembers the device when it is
            // classic. Each radio that answers overwrites the outputs, so the last one wins.
            const bool linked = info.fConnected != 0 && (kind != kClassic || info.fRemembered != 0);
            if (connected != nullptr) {
                *connected = linked;
            }
            if (radio != nullptr) {
                *radio = linked ? r.path : std::string();
            }
            result = ErrorCode::Success;
        } else if (result == ErrorCode::NoBluetoothRadio) {
            result = ErrorCode::CannotGetBluetoothDeviceInfo;
            os_error = error;
            set_last_error(result, nullptr, error);
            report("get_connect_state_via_bgdi");
        }
    }
    lock.unlock();
    set_last_error(result, nullptr, os_error);
    return result == ErrorCode::Success;
}

bool BluetoothMicrosoftBus::verify_pairing(std::uint64_t address, std::string& radio, int kind) {
    // An unknown radio is accepted without asking the stack.
    if (radio == kUnknownRadio) {
        return true;
    }
    BLUETOOTH_DEVICE_INFO info = device_info_query(address);
    auto system = this->system();
    std::shared_lock lock(radio_mutex_);
    const auto radios = system ? usable_radios_locked(&radio) : std::vector<Radio>();
    if (radios.empty()) {
        set_last_error_code(ErrorCode::NoBluetoothRadio);
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    try {
        error = system->BluetoothGetDeviceInfo(radios.front().handle, &info);
    } catch (const PortixException& e) {
        lock.unlock();
        set_last_error_from_exception(e);
        report("verify_pairing exception");
        return false;
    }
    lock.unlock();
    if (error != ERROR_SUCCESS) {
        set_last_error(ErrorCode::CannotGetBluetoothDeviceInfo, nullptr, error);
        report("verify_pairing");
        return false;
    }
    // A classic device the radio does not remember clears `radio`, yet the call still succeeds.
    if (kind == kClassic && info.fRemembered == 0) {
        radio.clear();
    }
    set_last_error(ErrorCode::Success, nullptr, 0);
    return true;
}

std::string BluetoothMicrosoftBus::radio_of_device_path(const std::string& device_path) {
    auto system = this->system();
    if (!system) {
        return {};
    }
    try {
        // The walk starts at the HID interface's device. Generations 1 and 2 only move up;
        // generations 3 and 4 are checked for a radio interface, and the first found is returned.
        std::string id = device_id_of_interface_path(*system, device_path);
        // The radio sits two or three levels above the Bluetooth device that
        // owns the HID device: only the third and fourth ancestors are asked.
        for (int generation = 1; generation <= 4; ++generation) {
            id = parent_device_id(*system, id);
            if (generation >= 3) {
                std::string radio =
                    interface_path_of_device(*system, id, platform::kBluetoothRadioInterface);
                if (!radio.empty()) {
                    return radio;
                }
            }
        }
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
    }
    return {};
}

} // namespace portix
