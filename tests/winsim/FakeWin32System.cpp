/*
 * Simulates the Windows calls the code under test makes: SetupAPI, the configuration manager, the
 * HID library, the registry, device notifications, kernel file I/O, and the Bluetooth and GATT
 * calls, all against state guarded by one mutex. HID collections, other interfaces and tree nodes
 * live in vectors, and the handles, sets and node numbers it hands out map back to their indices.
 * Opening a HID path creates a real named pipe whose server end becomes a FakeHidEndpoint, and the
 * I/O wrappers around it inject failures, holds and removal errors. Test helpers send
 * WM_DEVICECHANGE and power messages to the window last registered or created.
 */
#include "tests/winsim/FakeWin32System.hpp"

#include "Windows/bluetooth/GattDevice.hpp"
#include "core/PortixException.hpp"
#include "tests/common/Eventually.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <cwctype>
#include <utility>

namespace ffbtest::windows {
namespace {

// The HID interface class of Windows.
constexpr GUID kHidClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// Preparsed data pointers are this base plus the collection index, so find_preparsed can turn one
// back into a collection without storing anything.
constexpr std::uintptr_t kPreparsedBase = 0x9000;
// SP_DEVICE_INTERFACE_DATA.Reserved of an interface that is no HID collection.
constexpr ULONG_PTR kOtherInterface = 0x100000;
// NTSTATUS of a cancelled I/O (ntstatus.h clashes with windows.h).
constexpr ULONG_PTR kStatusCancelled = 0xC0000120;

// Lower-cases each wide character, so paths and instance ids are compared without regard to case
// throughout the fake.
std::wstring lower(std::wstring text) {
    for (auto& c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

// A read or write on a pipe whose server end went away fails the way a HID
// read fails on a removed device; one on a handle its owner closed meanwhile
// fails as an aborted operation, as on Windows. `error` is the call's own,
// read before the fake's lock is taken (locking may change the thread's last
// error): a caller that is not told ERROR_IO_PENDING takes the operation for
// finished and frees its buffer while the pipe still writes into it.
void as_device_error(DWORD error, bool closed_by_owner) {
    // A pending operation passes through untouched. Otherwise a closed handle takes precedence
    // over the pipe mapping, so a broken pipe on a handle its owner closed reads as aborted, not
    // as disconnected.
    if (error == ERROR_IO_PENDING) {
        // Still running: nothing to map.
    } else if (closed_by_owner) {
        error = ERROR_OPERATION_ABORTED;
    } else if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ||
               error == ERROR_NO_DATA) {
        error = ERROR_DEVICE_NOT_CONNECTED;
    }
    ::SetLastError(error);
}

CONFIGRET copy_string(const std::wstring& text, PBYTE buffer, PULONG size) {
    // Counts the terminator, in bytes: "USB" needs (3 + 1) * 2 = 8.
    const ULONG needed = static_cast<ULONG>((text.size() + 1) * sizeof(wchar_t));
    // A null buffer is a size query, answered like a short buffer with CR_BUFFER_SMALL and the
    // needed size.
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return CR_BUFFER_SMALL;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return CR_SUCCESS;
}

// Pipe names are unique in the process: a system of an earlier test may still
// hold its pipes (a cancelled write it never finished keeps it alive).
unsigned next_pipe_number() {
    // The counter is static and atomic, so it is shared by every system in the process and gives
    // distinct numbers across threads.
    static std::atomic<unsigned> counter{0};
    return ++counter;
}

} // namespace

FakeWin32System::FakeWin32System() = default;

// Takes the open HID and radio handles out of the maps under the lock, then closes them after
// releasing it. It calls the kernel directly, not this class's CloseHandle, so no endpoint or
// ledger bookkeeping runs.
FakeWin32System::~FakeWin32System() {
    std::vector<HANDLE> open;
    {
        std::lock_guard lock(state_mutex_);
        for (const auto& [handle, index] : handles_) {
            (void)index;
            open.push_back(handle);
        }
        handles_.clear();
        for (const auto& [handle, index] : radio_handles_) {
            (void)index;
            open.push_back(handle);
        }
        radio_handles_.clear();
    }
    for (HANDLE handle : open) {
        ::CloseHandle(handle);
    }
}

// ---- script ----

void FakeWin32System::add(FakeHidCollection collection) {
    std::lock_guard lock(state_mutex_);
    // A collection's index in this vector is its identity for handles, preparsed data and node
    // numbers, and collections are only ever appended here.
    collections_.push_back(Collection{std::move(collection), {}, 0});
}

void FakeWin32System::set_present(const std::wstring& path, bool present) {
    std::lock_guard lock(state_mutex_);
    // Changes presence only; unlike plug and unplug, it sends no message.
    if (auto* c = find_path(path)) {
        c->script.present = present;
    }
}

std::shared_ptr<FakeHidEndpoint> FakeWin32System::endpoint(const std::wstring& path) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_path(path);
    // The endpoint of the most recent open. It may already be closed by the host, since
    // CloseHandle drops only the per-client entry and leaves latest.
    return c != nullptr ? c->latest : nullptr;
}

int FakeWin32System::handles_open() const {
    std::lock_guard lock(state_mutex_);
    // Counts every handle handed out and not yet closed through CloseHandle: pipe clients, radio
    // and GATT handles, and events.
    return static_cast<int>(ledger_.size());
}

int FakeWin32System::calls_on_closed_handles() const {
    std::lock_guard lock(state_mutex_);
    return calls_on_closed_handles_;
}

int FakeWin32System::pipes_held() const {
    std::lock_guard lock(state_mutex_);
    // A set, so that an endpoint that is both open and latest counts once.
    std::set<const FakeHidEndpoint*> held;
    for (const auto& c : collections_) {
        for (const auto& [client, endpoint] : c.open_endpoints) {
            (void)client;
            held.insert(endpoint.get());
        }
        if (c.latest) {
            held.insert(c.latest.get());
        }
    }
    return static_cast<int>(held.size());
}

int FakeWin32System::get_feature_calls(const std::wstring& path) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_path(path);
    return c != nullptr ? c->script.get_feature_calls : 0;
}

int FakeWin32System::open_handles(const std::wstring& path) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_path(path);
    // HID opens minus closes through CloseHandle, per collection.
    return c != nullptr ? c->open_handles : 0;
}

FakeWin32System::Collection* FakeWin32System::find_path(const std::wstring& path) {
    const std::wstring wanted = lower(path);
    for (auto& c : collections_) {
        if (lower(c.script.path) == wanted) {
            return &c;
        }
    }
    return nullptr;
}

FakeWin32System::Collection* FakeWin32System::find_handle(HANDLE handle) {
    auto it = handles_.find(handle);
    // Only handles of open HID collections are in handles_; radio and GATT handles give null here.
    return it != handles_.end() ? &collections_[it->second] : nullptr;
}

FakeWin32System::Collection* FakeWin32System::find_preparsed(PHIDP_PREPARSED_DATA data) {
    const auto value = reinterpret_cast<std::uintptr_t>(data);
    // Inverts HidD_GetPreparsedData: kPreparsedBase + 2 maps back to collection 2, and anything
    // outside the current collections is rejected.
    if (value < kPreparsedBase || value >= kPreparsedBase + collections_.size()) {
        return nullptr;
    }
    return &collections_[value - kPreparsedBase];
}

FakeWin32System::Collection* FakeWin32System::find_node(DEVINST node) {
    // Collection i is device node kFirstNode + i, as SetupDiEnumDeviceInfo and the detail call
    // hand them out.
    if (node < kFirstNode || node >= kFirstNode + collections_.size()) {
        return nullptr;
    }
    return &collections_[node - kFirstNode];
}

DEVINST FakeWin32System::parent_of(std::size_t index) const {
    const auto& script = collections_[index].script;
    // A scripted parent_node lets collections share a parent; otherwise each collection gets
    // kFirstParent plus its own index.
    return script.parent_node != 0 ? script.parent_node
                                   : kFirstParent + static_cast<DEVINST>(index);
}

const FakeWin32System::Collection* FakeWin32System::find_parent(DEVINST node) {
    // The first collection with that parent answers for it, so for a shared parent the enumerator
    // and instance id reported are the first collection's.
    for (std::size_t i = 0; i < collections_.size(); ++i) {
        if (parent_of(i) == node) {
            return &collections_[i];
        }
    }
    return nullptr;
}

// ---- messages ----

HWND FakeWin32System::window() const {
    std::lock_guard lock(state_mutex_);
    return window_;
}

LRESULT FakeWin32System::send(UINT message, WPARAM wparam, LPARAM lparam) {
    // Reads the window under the lock but sends without it, since the window procedure may call
    // back into this system.
    return ::SendMessageW(window(), message, wparam, lparam);
}

LRESULT FakeWin32System::send_interface_event(WPARAM event, const std::wstring& path) {
    return send_interface_event(event, path, kHidClass);
}

LRESULT FakeWin32System::send_interface_event(WPARAM event, const std::wstring& path,
                                              const GUID& interface_class) {
    // The record's size covers the name and its terminator. The storage is at least a full struct,
    // so the header fields can be written even for a short path.
    const std::size_t size =
        offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(wchar_t);
    std::vector<std::byte> storage(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)));
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
    record->dbcc_size = static_cast<DWORD>(size);
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    record->dbcc_classguid = interface_class;
    std::memcpy(record->dbcc_name, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return send(WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record));
}

LRESULT FakeWin32System::send_handle_event(WPARAM event, HDEVNOTIFY notification, HANDLE file) {
    // A handle event with no custom data; the record lives on the stack, which is enough for the
    // synchronous SendMessageW.
    DEV_BROADCAST_HANDLE record{};
    record.dbch_size = sizeof(record);
    record.dbch_devicetype = DBT_DEVTYP_HANDLE;
    record.dbch_handle = file;
    record.dbch_hdevnotify = notification;
    return send(WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&record));
}

LRESULT FakeWin32System::send_power(bool suspending) {
    return send(WM_POWERBROADCAST, suspending ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC, 0);
}

void FakeWin32System::plug(const std::wstring& path) {
    // Marks the path present before the arrival is sent, so a handler that opens the path finds
    // it.
    set_present(path, true);
    send_interface_event(DBT_DEVICEARRIVAL, path);
}

std::vector<std::pair<HDEVNOTIFY, HANDLE>>
FakeWin32System::watched_handles(const std::wstring& path) {
    std::lock_guard lock(state_mutex_);
    std::vector<std::pair<HDEVNOTIFY, HANDLE>> watched;
    auto* c = find_path(path);
    if (c == nullptr) {
        return watched;
    }
    // The collection's index, used to match handle registrations through handles_ to this path.
    const std::size_t index = static_cast<std::size_t>(c - collections_.data());
    for (const auto& [note, file] : handle_notes_) {
        auto it = handles_.find(file);
        if (it != handles_.end() && it->second == index) {
            watched.emplace_back(note, file);
        }
    }
    return watched;
}

void FakeWin32System::unplug(const std::wstring& path) {
    std::vector<std::shared_ptr<FakeHidEndpoint>> endpoints;
    // Gathered before the lock below is taken, since watched_handles locks the same non-recursive
    // mutex.
    const auto watched = watched_handles(path);
    {
        std::lock_guard lock(state_mutex_);
        auto* c = find_path(path);
        if (c == nullptr) {
            return;
        }
        c->script.present = false;
        for (const auto& [client, endpoint] : c->open_endpoints) {
            (void)client;
            endpoints.push_back(endpoint);
        }
        if (c->latest) {
            endpoints.push_back(c->latest);
        }
    }
    // Disconnects outside the lock and before any message, so the host's reads already fail by the
    // time it handles the removal.
    for (auto& endpoint : endpoints) {
        endpoint->disconnect();
    }
    for (const auto& [note, file] : watched) {
        send_handle_event(DBT_DEVICEREMOVECOMPLETE, note, file);
    }
    send_interface_event(DBT_DEVICEREMOVECOMPLETE, path);
}

void FakeWin32System::remove_orderly(const std::wstring& path) {
    // Each watched handle gets a query-remove first; the same removal that unplug sends follows.
    for (const auto& [note, file] : watched_handles(path)) {
        send_handle_event(DBT_DEVICEQUERYREMOVE, note, file);
    }
    unplug(path);
}

// ---- registrations and faults ----

std::map<HDEVNOTIFY, HANDLE> FakeWin32System::handle_notifications() const {
    std::lock_guard lock(state_mutex_);
    return handle_notes_;
}

int FakeWin32System::interface_registrations() const {
    std::lock_guard lock(state_mutex_);
    return static_cast<int>(interface_notes_.size());
}

int FakeWin32System::handle_registrations_made() const {
    std::lock_guard lock(state_mutex_);
    return handle_registrations_made_;
}

void FakeWin32System::fail_create_window(bool fail) {
    std::lock_guard lock(state_mutex_);
    fail_window_ = fail;
}

void FakeWin32System::hold_handle_registrations(bool hold) {
    std::lock_guard lock(state_mutex_);
    hold_registrations_ = hold;
    // Wakes any registration parked in RegisterDeviceNotificationW, so a release takes effect at
    // once.
    held_changed_.notify_all();
}

void FakeWin32System::hold_next_parent_query() {
    std::lock_guard lock(state_mutex_);
    // Arms a one-shot hold: the next CM_Get_Parent clears this flag and parks until
    // release_parent_query is called.
    hold_next_parent_ = true;
}

bool FakeWin32System::wait_for_held_parent_query() {
    std::unique_lock lock(state_mutex_);
    // False when no parent query parked within ten seconds.
    return held_changed_.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return parent_query_held_; });
}

void FakeWin32System::release_parent_query() {
    std::lock_guard lock(state_mutex_);
    hold_next_parent_ = false;
    parent_query_held_ = false;
    held_changed_.notify_all();
}

bool FakeWin32System::wait_for_held_registration() {
    std::unique_lock lock(state_mutex_);
    // True once a handle registration is parked on the hold.
    return held_changed_.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return held_waiting_ > 0; });
}

void FakeWin32System::fail_writes(DWORD error, int times) {
    std::lock_guard lock(state_mutex_);
    write_error_ = error;
    // The next `times` writes fail with `error` before they reach the pipe.
    write_failures_ = times;
}

void FakeWin32System::fail_reads(DWORD error, int times) {
    std::lock_guard lock(state_mutex_);
    read_error_ = error;
    read_failures_ = times;
}

void FakeWin32System::hold_writes(int times) {
    std::lock_guard lock(state_mutex_);
    // The next `times` overlapped writes on open HID handles stay pending until
    // complete_held_write or a cancel ends them.
    writes_to_hold_ = times;
}

bool FakeWin32System::complete_held_write() {
    std::lock_guard lock(state_mutex_);
    // False when no write is held.
    if (held_writes_.empty()) {
        return false;
    }
    // Held writes finish in the order they were held.
    auto [overlapped, length, file] = held_writes_.front();
    (void)file;
    held_writes_.erase(held_writes_.begin());
    // Internal 0 (success) and InternalHigh as the byte count let GetOverlappedResult report the
    // whole length as written, although the pipe never received the bytes.
    overlapped->Internal = 0;
    overlapped->InternalHigh = length;
    ::SetEvent(overlapped->hEvent);
    return true;
}

void FakeWin32System::before_next_event(std::function<void()> action) {
    std::lock_guard lock(state_mutex_);
    // Runs once, on the next CreateEventW through this system, before that event exists.
    before_next_event_ = std::move(action);
}

void FakeWin32System::ignore_cancels(bool ignore) {
    std::lock_guard lock(state_mutex_);
    // While set, CancelIoEx on an open handle reports success and cancels nothing, held writes
    // included.
    ignore_cancels_ = ignore;
}

int FakeWin32System::held_writes() const {
    std::lock_guard lock(state_mutex_);
    return static_cast<int>(held_writes_.size());
}

void FakeWin32System::fail_hid_library(bool fail) {
    std::lock_guard lock(state_mutex_);
    fail_hid_ = fail;
}

void FakeWin32System::fail_handle_registrations(DWORD error) {
    std::lock_guard lock(state_mutex_);
    // Nonzero makes every handle registration fail with that error until it is set back to 0.
    handle_registration_error_ = error;
}

// ---- Bluetooth stack ----

FakeWin32System::Interface* FakeWin32System::find_interface(const std::wstring& path) {
    const std::wstring wanted = lower(path);
    for (auto& i : interfaces_) {
        if (lower(i.path) == wanted) {
            return &i;
        }
    }
    return nullptr;
}

const FakeWin32System::Interface* FakeWin32System::find_interface(const std::wstring& path) const {
    // Shares the lookup with the non-const version, which only reads.
    return const_cast<FakeWin32System*>(this)->find_interface(path);
}

FakeWin32System::Interface* FakeWin32System::radio_of_handle(HANDLE handle) {
    auto it = radio_handles_.find(handle);
    return it != radio_handles_.end() ? &interfaces_[it->second] : nullptr;
}

void FakeWin32System::add_radio(const std::wstring& path, const std::wstring& instance_id) {
    std::lock_guard lock(state_mutex_);
    Interface radio;
    radio.path = path;
    // Radios share interfaces_ with GATT devices and other interfaces and are told apart by
    // interface_class.
    radio.interface_class = platform::kBluetoothRadioInterface;
    radio.instance_id = instance_id;
    interfaces_.push_back(std::move(radio));
}

void FakeWin32System::plug_radio(const std::wstring& path) {
    {
        std::lock_guard lock(state_mutex_);
        // Presence is set under the lock; the arrival is sent after the lock is released.
        if (auto* radio = find_interface(path)) {
            radio->present = true;
        }
    }
    send_interface_event(DBT_DEVICEARRIVAL, path, platform::kBluetoothRadioInterface);
}

void FakeWin32System::unplug_radio(const std::wstring& path) {
    std::vector<std::pair<HDEVNOTIFY, HANDLE>> watched;
    {
        std::lock_guard lock(state_mutex_);
        auto* radio = find_interface(path);
        if (radio == nullptr) {
            return;
        }
        // Same order as unplug: absent first, then a removal for each watched handle, then the
        // interface removal.
        radio->present = false;
        // Matches the radio's open handles to their handle registrations, so each registration
        // gets its own removal message.
        for (const auto& [note, file] : handle_notes_) {
            if (radio_of_handle(file) == radio) {
                watched.emplace_back(note, file);
            }
        }
    }
    for (const auto& [note, file] : watched) {
        send_handle_event(DBT_DEVICEREMOVECOMPLETE, note, file);
    }
    send_interface_event(DBT_DEVICEREMOVECOMPLETE, path, platform::kBluetoothRadioInterface);
}

int FakeWin32System::undersized_detail_buffers() const {
    std::lock_guard lock(state_mutex_);
    return undersized_detail_buffers_;
}

void FakeWin32System::lie_about_radio_detail_size(const std::wstring& path, DWORD size) {
    std::lock_guard lock(state_mutex_);
    if (auto* radio = find_interface(path)) {
        // SetupDiGetDeviceInterfaceDetailW reports this size for the radio's path; 0 reports the
        // true size.
        radio->lie_about_detail_size = size;
    }
}

void FakeWin32System::set_bluetooth_device(const std::wstring& radio, std::uint64_t address,
                                           BluetoothAnswer answer) {
    std::lock_guard lock(state_mutex_);
    if (auto* found = find_interface(radio)) {
        // Replaces any earlier answer for the address; an unknown radio path is ignored.
        found->devices[address] = std::move(answer);
    }
}

void FakeWin32System::fail_radio(const std::wstring& radio, DWORD error) {
    std::lock_guard lock(state_mutex_);
    if (auto* found = find_interface(radio)) {
        // A radio error other than ERROR_SUCCESS answers every device query on that radio, after
        // the handle and size checks.
        found->error = error;
    }
}

void FakeWin32System::fail_bluetooth_library(bool fail) {
    std::lock_guard lock(state_mutex_);
    fail_bluetooth_ = fail;
}

int FakeWin32System::open_radio_handles(const std::wstring& radio) const {
    std::lock_guard lock(state_mutex_);
    const auto* found = find_interface(radio);
    int count = 0;
    for (const auto& [handle, index] : radio_handles_) {
        (void)handle;
        // Counts handles whose index points at the radio found by path; the count is 0 when the
        // path is unknown.
        count += found != nullptr && &interfaces_[index] == found ? 1 : 0;
    }
    return count;
}

int FakeWin32System::bluetooth_queries() const {
    std::lock_guard lock(state_mutex_);
    return bluetooth_queries_;
}

int FakeWin32System::stale_bluetooth_queries() const {
    std::lock_guard lock(state_mutex_);
    return stale_bluetooth_queries_;
}

HANDLE FakeWin32System::radio_handle(const std::wstring& radio) const {
    std::lock_guard lock(state_mutex_);
    const auto* found = find_interface(radio);
    // The first open handle of the radio in handle order, or null when it has none.
    for (const auto& [handle, index] : radio_handles_) {
        if (found != nullptr && &interfaces_[index] == found) {
            return handle;
        }
    }
    return nullptr;
}

HDEVNOTIFY FakeWin32System::radio_notification(const std::wstring& radio) const {
    // Taken before the lock here, since radio_handle locks the same mutex.
    const HANDLE handle = radio_handle(radio);
    std::lock_guard lock(state_mutex_);
    for (const auto& [note, file] : handle_notes_) {
        if (handle != nullptr && file == handle) {
            return note;
        }
    }
    return nullptr;
}

// Sends a DBT_CUSTOMEVENT for a handle notification; an unknown notification sends the record with
// a null handle.
LRESULT FakeWin32System::send_custom_event(HDEVNOTIFY notification, const GUID& event,
                                           const void* payload, std::size_t payload_size,
                                           DWORD claimed_size) {
    HANDLE file = nullptr;
    {
        std::lock_guard lock(state_mutex_);
        auto it = handle_notes_.find(notification);
        file = it != handle_notes_.end() ? it->second : nullptr;
    }
    // The payload is copied at dbch_data, and the storage is at least a full DEV_BROADCAST_HANDLE
    // so the header fields fit.
    constexpr std::size_t kDataOffset = offsetof(DEV_BROADCAST_HANDLE, dbch_data);
    const std::size_t size = kDataOffset + payload_size;
    std::vector<std::byte> storage(std::max(size, sizeof(DEV_BROADCAST_HANDLE)));
    auto* record = reinterpret_cast<DEV_BROADCAST_HANDLE*>(storage.data());
    // A nonzero claimed_size replaces the true size, so a record can claim more or less than it
    // carries.
    record->dbch_size = claimed_size != 0 ? claimed_size : static_cast<DWORD>(size);
    record->dbch_devicetype = DBT_DEVTYP_HANDLE;
    record->dbch_handle = file;
    record->dbch_hdevnotify = notification;
    record->dbch_eventguid = event;
    // -1: the record names no string in its data.
    record->dbch_nameoffset = -1;
    std::memcpy(storage.data() + kDataOffset, payload, payload_size);
    return send(WM_DEVICECHANGE, DBT_CUSTOMEVENT, reinterpret_cast<LPARAM>(record));
}

LRESULT FakeWin32System::send_l2cap_event(HDEVNOTIFY notification, std::uint64_t address,
                                          USHORT psm, bool connected, DWORD claimed_size) {
    BTH_L2CAP_EVENT_INFO info{};
    info.bthAddress = address;
    info.psm = psm;
    info.connected = connected ? 1 : 0;
    // The L2CAP record is the whole payload; claimed_size is passed on unchanged.
    return send_custom_event(notification, platform::kBluetoothL2capEvent, &info, sizeof(info),
                             claimed_size);
}

LRESULT FakeWin32System::send_radio_in_range(HDEVNOTIFY notification, std::uint64_t address,
                                             ULONG flags, ULONG previous_flags) {
    BTH_RADIO_IN_RANGE info{};
    // Only the address and both flag sets of the in-range record are filled.
    info.deviceInfo.address = address;
    info.deviceInfo.flags = flags;
    info.previousDeviceFlags = previous_flags;
    return send_custom_event(notification, platform::kBluetoothRadioInRange, &info, sizeof(info));
}

DWORD FakeWin32System::BluetoothGetDeviceInfo(HANDLE radio, BLUETOOTH_DEVICE_INFO* info) {
    std::lock_guard lock(state_mutex_);
    // A missing library shows up as a thrown dynamic-link error, before the call is counted.
    if (fail_bluetooth_) {
        throw portix::PortixExceptionDynamicLinkError("BluetoothGetDeviceInfo ProcAddress Missing",
                                                      ERROR_PROC_NOT_FOUND);
    }
    ++bluetooth_queries_;
    // An unknown or closed radio handle counts as a stale query as well as a query.
    auto* found = radio_of_handle(radio);
    if (found == nullptr) {
        ++stale_bluetooth_queries_;
        return ERROR_INVALID_HANDLE;
    }
    // The checks run in this order: handle, size field, radio error, address. A stale handle
    // therefore fails as invalid even when dwSize is wrong.
    if (info == nullptr || info->dwSize != sizeof(BLUETOOTH_DEVICE_INFO)) {
        return ERROR_REVISION_MISMATCH;
    }
    if (found->error != ERROR_SUCCESS) {
        return found->error;
    }
    auto it = found->devices.find(info->Address.ullLong);
    if (it == found->devices.end()) {
        return ERROR_NOT_FOUND;
    }
    const auto& answer = it->second;
    info->fConnected = answer.connected ? TRUE : FALSE;
    info->fRemembered = answer.remembered ? TRUE : FALSE;
    // The name is cleared first. unterminated_name then fills every slot with 'N', so no
    // terminator remains; otherwise at most BLUETOOTH_MAX_NAME_SIZE - 1 characters are copied,
    // which keeps the last zero.
    std::fill(std::begin(info->szName), std::end(info->szName), L'\0');
    if (answer.unterminated_name) {
        std::fill(std::begin(info->szName), std::end(info->szName), L'N');
    } else {
        std::wcsncpy(info->szName, answer.name.c_str(), BLUETOOTH_MAX_NAME_SIZE - 1);
    }
    return ERROR_SUCCESS;
}

// ---- Bluetooth LE GATT ----

void FakeWin32System::add_gatt_device(const std::wstring& path, FakeGattApi::Script script) {
    // Registered with the GATT stack first, outside this system's lock, then listed as an
    // interface of the GATT service class, which CreateFileW routes to the stack.
    gatt_->add_device(path, std::move(script));
    std::lock_guard lock(state_mutex_);
    Interface device;
    device.path = path;
    device.interface_class = portix::GattDevice::kServiceUuid;
    interfaces_.push_back(std::move(device));
}

void FakeWin32System::plug_gatt_device(const std::wstring& path) {
    {
        std::lock_guard lock(state_mutex_);
        if (auto* device = find_interface(path)) {
            device->present = true;
        }
    }
    send_interface_event(DBT_DEVICEARRIVAL, path, portix::GattDevice::kServiceUuid);
}

void FakeWin32System::unplug_gatt_device(const std::wstring& path) {
    std::vector<std::pair<HDEVNOTIFY, HANDLE>> watched;
    {
        std::lock_guard lock(state_mutex_);
        auto* device = find_interface(path);
        if (device == nullptr) {
            return;
        }
        // Marked absent under the lock, so a handler that reopens the device during the removal
        // gets file not found.
        device->present = false;
        for (const auto& [note, file] : handle_notes_) {
            // path_of is empty for handles that are not the stack's, so only this device's open
            // handles match, without regard to case.
            if (lower(gatt_->path_of(file)) == lower(path)) {
                watched.emplace_back(note, file);
            }
        }
    }
    for (const auto& [note, file] : watched) {
        send_handle_event(DBT_DEVICEREMOVECOMPLETE, note, file);
    }
    send_interface_event(DBT_DEVICEREMOVECOMPLETE, path, portix::GattDevice::kServiceUuid);
}

HRESULT FakeWin32System::BluetoothGATTGetServices(HANDLE device, USHORT capacity,
                                                  platform::BTH_LE_GATT_SERVICE* services,
                                                  USHORT* actual, ULONG) {
    return gatt_->GetServices(device, capacity, services, actual);
}

HRESULT FakeWin32System::BluetoothGATTGetIncludedServices(HANDLE, platform::BTH_LE_GATT_SERVICE*,
                                                          USHORT, platform::BTH_LE_GATT_SERVICE*,
                                                          USHORT*, ULONG) {
    // Included services are not simulated; the call always fails with E_NOTIMPL.
    return E_NOTIMPL;
}

HRESULT FakeWin32System::BluetoothGATTGetCharacteristics(
    HANDLE device, platform::BTH_LE_GATT_SERVICE* service, USHORT capacity,
    platform::BTH_LE_GATT_CHARACTERISTIC* found, USHORT* actual, ULONG) {
    return gatt_->GetCharacteristics(device, service, capacity, found, actual);
}

HRESULT FakeWin32System::BluetoothGATTGetDescriptors(
    HANDLE device, platform::BTH_LE_GATT_CHARACTERISTIC* characteristic, USHORT capacity,
    platform::BTH_LE_GATT_DESCRIPTOR* found, USHORT* actual, ULONG) {
    return gatt_->GetDescriptors(device, characteristic, capacity, found, actual);
}

HRESULT FakeWin32System::BluetoothGATTGetCharacteristicValue(
    HANDLE, platform::BTH_LE_GATT_CHARACTERISTIC*, ULONG,
    platform::BTH_LE_GATT_CHARACTERISTIC_VALUE*, USHORT*, ULONG) {
    // Reading characteristic values is not simulated either.
    return E_NOTIMPL;
}

HRESULT FakeWin32System::BluetoothGATTGetDescriptorValue(
    HANDLE device, platform::BTH_LE_GATT_DESCRIPTOR* descriptor, ULONG value_size,
    platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value, USHORT* size_required, ULONG) {
    return gatt_->GetDescriptorValue(device, descriptor, value_size, value, size_required);
}

HRESULT FakeWin32System::BluetoothGATTSetDescriptorValue(
    HANDLE device, platform::BTH_LE_GATT_DESCRIPTOR* descriptor,
    platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value, ULONG) {
    return gatt_->SetDescriptorValue(device, descriptor, value);
}

HRESULT FakeWin32System::BluetoothGATTSetCharacteristicValue(
    HANDLE device, platform::BTH_LE_GATT_CHARACTERISTIC* characteristic,
    platform::BTH_LE_GATT_CHARACTERISTIC_VALUE* value, platform::BTH_LE_GATT_RELIABLE_WRITE_CONTEXT,
    ULONG flags) {
    // The reliable-write context is ignored; only the flags reach the stack.
    return gatt_->SetCharacteristicValue(device, characteristic, value, flags);
}

HRESULT FakeWin32System::BluetoothGATTRegisterEvent(
    HANDLE service, platform::BTH_LE_GATT_EVENT_TYPE type, PVOID parameter,
    platform::PFNBLUETOOTH_GATT_EVENT_CALLBACK callback, PVOID context,
    platform::BLUETOOTH_GATT_EVENT_HANDLE* event_handle, ULONG) {
    // The first argument reaches the stack as its device handle.
    return gatt_->RegisterEvent(service, type, parameter, callback, context, event_handle);
}

HRESULT
FakeWin32System::BluetoothGATTUnregisterEvent(platform::BLUETOOTH_GATT_EVENT_HANDLE event_handle,
                                              ULONG) {
    return gatt_->UnregisterEvent(event_handle);
}

// ---- device tree ----

void FakeWin32System::add_device_node(const std::wstring& instance_id,
                                      const std::wstring& parent_id) {
    std::lock_guard lock(state_mutex_);
    // A tree node's number is kFirstTreeNode plus its index here. Its parent is named by instance
    // id and resolved only when it is queried.
    tree_.push_back({instance_id, parent_id});
}

void FakeWin32System::add_device_interface(const std::wstring& path,
                                           const std::wstring& instance_id) {
    std::lock_guard lock(state_mutex_);
    Interface other;
    other.path = path;
    other.instance_id = instance_id;
    // An interface with no class set here, found by path and owned by the tree node that has the
    // given instance id.
    interfaces_.push_back(std::move(other));
}

const FakeWin32System::TreeNode* FakeWin32System::find_tree_node(DEVINST node) const {
    // Tree nodes have a range of numbers of their own, and the configuration manager calls check
    // it before the collection nodes.
    if (node < kFirstTreeNode || node >= kFirstTreeNode + tree_.size()) {
        return nullptr;
    }
    return &tree_[node - kFirstTreeNode];
}

DEVINST FakeWin32System::tree_node_of(const std::wstring& instance_id) const {
    const std::wstring wanted = lower(instance_id);
    for (std::size_t i = 0; i < tree_.size(); ++i) {
        // An empty id never matches, so 0 (no node) comes back for it.
        if (!wanted.empty() && lower(tree_[i].instance_id) == wanted) {
            return kFirstTreeNode + static_cast<DEVINST>(i);
        }
    }
    return 0;
}

// ---- registry ----

LSTATUS FakeWin32System::RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access,
                                       PHKEY result) {
    return registry_.RegOpenKeyExA(key, sub_key, options, access, result);
}

LSTATUS FakeWin32System::RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length,
                                       LPDWORD, LPSTR, LPDWORD, PFILETIME) {
    // The class name and last-write time are never filled.
    return registry_.RegEnumKeyExA(key, index, name, name_length);
}

LSTATUS FakeWin32System::RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD, LPDWORD type,
                                          LPBYTE data, LPDWORD size) {
    return registry_.RegQueryValueExA(key, value_name, type, data, size);
}

LSTATUS FakeWin32System::RegCloseKey(HKEY key) {
    return registry_.RegCloseKey(key);
}

// ---- HID library ----

void FakeWin32System::HidD_GetHidGuid(LPGUID guid) {
    {
        std::lock_guard lock(state_mutex_);
        // While fail_hid_library is set, loading hid.dll fails as a thrown dynamic-link error.
        if (fail_hid_) {
            throw portix::PortixExceptionDynamicLinkError("LoadLibrary hid.dll failed",
                                                          ERROR_MOD_NOT_FOUND);
        }
    }
    *guid = kHidClass;
}

BOOLEAN FakeWin32System::HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_handle(device);
    // Size must equal sizeof(HIDD_ATTRIBUTES), which the caller sets before the call.
    if (c == nullptr || attributes == nullptr || attributes->Size != sizeof(HIDD_ATTRIBUTES)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    attributes->VendorID = c->script.vendor_id;
    attributes->ProductID = c->script.product_id;
    attributes->VersionNumber = c->script.version;
    return TRUE;
}

BOOLEAN FakeWin32System::HidD_GetProductString(HANDLE device, PVOID buffer, ULONG length) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_handle(device);
    const std::wstring& text = c != nullptr ? c->script.product : std::wstring();
    const ULONG needed = static_cast<ULONG>((text.size() + 1) * sizeof(wchar_t));
    // The buffer must hold the whole string and its terminator, with no truncation: "Simulated
    // Wheel" needs (15 + 1) * 2 = 32 bytes.
    if (c == nullptr || length < needed) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), needed);
    return TRUE;
}

BOOLEAN FakeWin32System::HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) {
    std::lock_guard lock(state_mutex_);
    // Preparsed data is the collection index encoded as a pointer, so nothing is allocated and
    // freeing it does nothing.
    auto it = handles_.find(device);
    if (it == handles_.end()) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *data = reinterpret_cast<PHIDP_PREPARSED_DATA>(kPreparsedBase + it->second);
    return TRUE;
}

BOOLEAN FakeWin32System::HidD_FreePreparsedData(PHIDP_PREPARSED_DATA) {
    return TRUE;
}

BOOLEAN FakeWin32System::HidD_GetFeature(HANDLE device, PVOID buffer, ULONG length) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_handle(device);
    if (c == nullptr || length == 0) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Every call with a valid handle is counted, whether the report is found or not.
    ++c->script.get_feature_calls;
    // The first byte of the caller's buffer selects the report id.
    auto it = c->script.feature_reports.find(bytes[0]);
    if (it == c->script.feature_reports.end()) {
        ::SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    // Copies no more than the caller's length; a shorter report leaves the rest of the buffer as
    // it was.
    std::memcpy(bytes, it->second.data(), std::min<std::size_t>(length, it->second.size()));
    return TRUE;
}

BOOLEAN FakeWin32System::HidD_SetFeature(HANDLE device, PVOID buffer, ULONG length) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_handle(device);
    if (c == nullptr || length == 0) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> report(bytes, bytes + length);
    // The next GetFeature for that id returns on_set_feature's answer, or the report as set when
    // there is no handler.
    c->script.feature_reports[bytes[0]] =
        c->script.on_set_feature ? c->script.on_set_feature(report) : report;
    return TRUE;
}

BOOLEAN FakeWin32System::HidD_GetInputReport(HANDLE device, PVOID, ULONG) {
    std::lock_guard lock(state_mutex_);
    if (find_handle(device) == nullptr) {
        ::SetLastError(ERROR_INVALID_HANDLE);
    } else {
        ::SetLastError(ERROR_NOT_SUPPORTED);
    }
    // Input reports by request are never served. The call fails either way, and the error tells an
    // unknown handle from a known one.
    return FALSE;
}

NTSTATUS FakeWin32System::HidP_GetCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS caps) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_preparsed(data);
    if (c == nullptr) {
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    }
    *caps = HIDP_CAPS{};
    // The caps start zeroed; only the usage, the lengths and the counts of the scripted capability
    // lists are set.
    const auto& s = c->script;
    caps->Usage = s.usage;
    caps->UsagePage = s.usage_page;
    caps->InputReportByteLength = s.input_length;
    caps->OutputReportByteLength = s.output_length;
    caps->FeatureReportByteLength = s.feature_length;
    caps->NumberInputValueCaps = static_cast<USHORT>(s.input_values.size());
    caps->NumberOutputValueCaps = static_cast<USHORT>(s.output_values.size());
    caps->NumberOutputButtonCaps = static_cast<USHORT>(s.output_buttons.size());
    caps->NumberFeatureValueCaps = static_cast<USHORT>(s.feature_values.size());
    return HIDP_STATUS_SUCCESS;
}

NTSTATUS FakeWin32System::HidP_GetValueCaps(HIDP_REPORT_TYPE type, PHIDP_VALUE_CAPS caps,
                                            PUSHORT length, PHIDP_PREPARSED_DATA data) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_preparsed(data);
    if (c == nullptr) {
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    }
    // Any type other than input or output gets the feature list.
    const auto& list = type == HidP_Input    ? c->script.input_values
                       : type == HidP_Output ? c->script.output_values
                                             : c->script.feature_values;
    // At most the caller's room is copied, and length comes back as the number copied: room for 1
    // with 2 scripted gives 1.
    const USHORT count = std::min<USHORT>(*length, static_cast<USHORT>(list.size()));
    std::copy_n(list.begin(), count, caps);
    *length = count;
    return HIDP_STATUS_SUCCESS;
}

NTSTATUS FakeWin32System::HidP_GetButtonCaps(HIDP_REPORT_TYPE type, PHIDP_BUTTON_CAPS caps,
                                             PUSHORT length, PHIDP_PREPARSED_DATA data) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_preparsed(data);
    if (c == nullptr) {
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    }
    static const std::vector<HIDP_BUTTON_CAPS> none;
    // Only output buttons are scripted; input and feature types get an empty list.
    const auto& list = type == HidP_Output ? c->script.output_buttons : none;
    const USHORT count = std::min<USHORT>(*length, static_cast<USHORT>(list.size()));
    std::copy_n(list.begin(), count, caps);
    *length = count;
    return HIDP_STATUS_SUCCESS;
}

NTSTATUS FakeWin32System::HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE, PULONG length,
                                                      PHIDP_PREPARSED_DATA) {
    *length = 0;
    // No link collection nodes: the count is zeroed and nothing is written.
    return HIDP_STATUS_SUCCESS;
}

// ---- kernel ----

HANDLE FakeWin32System::CreateFileW(LPCWSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                    DWORD flags, HANDLE) {
    std::lock_guard lock(state_mutex_);
    // GATT paths are tried first, then radios, then HID collections; all three are looked up by
    // path without regard to case.
    if (auto* device = find_interface(name != nullptr ? name : L"");
        device != nullptr && device->interface_class == portix::GattDevice::kServiceUuid) {
        // An absent GATT device, or a path the stack does not know, fails as file not found.
        HANDLE handle = device->present ? gatt_->open(device->path) : nullptr;
        if (handle == nullptr) {
            ::SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        // closed_ forgets the handle value, because the kernel may hand out a number that was
        // closed before; ledger_ records it as open.
        closed_.erase(handle);
        ledger_.insert(handle);
        return handle;
    }
    if (auto* radio = find_interface(name != nullptr ? name : L"");
        radio != nullptr && radio->interface_class == platform::kBluetoothRadioInterface) {
        if (!radio->present) {
            ::SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        // A real handle, so that whoever closes it closes something.
        HANDLE handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The radio's index lets radio_of_handle map the handle back to the radio.
        radio_handles_[handle] = static_cast<std::size_t>(radio - interfaces_.data());
        closed_.erase(handle);
        ledger_.insert(handle);
        return handle;
    }
    auto* c = find_path(name != nullptr ? name : L"");
    if (c == nullptr || !c->script.present) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Each open gets its own pipe, named by process id and a counter, so no two opens collide.
    const std::wstring pipe = L"\\\\.\\pipe\\ffbtest-hid-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(next_pipe_number());
    // One instance, message mode, overlapped on the server side. The client is opened with the
    // caller's own flags, so a caller that asks for overlapped I/O gets it.
    HANDLE server = ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                       65536, 65536, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    HANDLE client = ::CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
    if (client == INVALID_HANDLE_VALUE) {
        // The error is read before CloseHandle can overwrite it, then restored for the caller.
        const DWORD error = ::GetLastError();
        ::CloseHandle(server);
        ::SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    // Message read mode on the client makes each host read return exactly one report message.
    DWORD mode = PIPE_READMODE_MESSAGE;
    ::SetNamedPipeHandleState(client, &mode, nullptr, nullptr);
    auto endpoint = std::make_shared<FakeHidEndpoint>(server);
    // The endpoint is kept both per client handle and as latest. CloseHandle drops the first,
    // while endpoint() and unplug still reach the second.
    c->open_endpoints[client] = endpoint;
    c->latest = std::move(endpoint);
    ++c->open_handles;
    handles_[client] = static_cast<std::size_t>(c - collections_.data());
    closed_.erase(client);
    ledger_.insert(client);
    return client;
}

DWORD FakeWin32System::GetLastError() {
    return ::GetLastError();
}

// True for a handle value closed through CloseHandle and not handed out again since.
bool FakeWin32System::closed_by_owner(HANDLE file) {
    std::lock_guard lock(state_mutex_);
    return closed_.count(file) != 0;
}

HANDLE FakeWin32System::CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manual_reset,
                                     BOOL initial_state, LPCWSTR name) {
    std::function<void()> action;
    {
        std::lock_guard lock(state_mutex_);
        // The one-shot action is taken under the lock and run outside it, so it may call back into
        // this system.
        action = std::exchange(before_next_event_, nullptr);
    }
    if (action) {
        action();
    }
    HANDLE event = ::CreateEventW(security, manual_reset, initial_state, name);
    if (event != nullptr) {
        std::lock_guard lock(state_mutex_);
        // Events go into the ledger too, so a second close of one counts as a call on a closed
        // handle.
        closed_.erase(event);
        ledger_.insert(event);
    }
    return event;
}

BOOL FakeWin32System::WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written,
                                LPOVERLAPPED overlapped) {
    {
        std::lock_guard lock(state_mutex_);
        // Injected failures come first and each uses up one count; they never reach the pipe.
        if (write_failures_ > 0) {
            --write_failures_;
            ::SetLastError(write_error_);
            return FALSE;
        }
        if (closed_.count(file) != 0) {
            // A call counts as made on a closed handle only when the value has not been handed out
            // again since.
            calls_on_closed_handles_ += ledger_.count(file) == 0 ? 1 : 0;
        }
        // Only a write on an open device handle can stay pending: on a closed
        // one Windows fails it at once.
        if (writes_to_hold_ > 0 && overlapped != nullptr && handles_.count(file) != 0) {
            --writes_to_hold_;
            // STATUS_PENDING in Internal makes GetOverlappedResult without waiting report the
            // write as still running.
            overlapped->Internal = STATUS_PENDING;
            held_writes_.push_back({overlapped, length, file});
            ::SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
    }
    BOOL ok = ::WriteFile(file, buffer, length, written, overlapped);
    if (!ok) {
        const DWORD error = ::GetLastError();
        as_device_error(error, closed_by_owner(file));
    }
    return ok;
}

BOOL FakeWin32System::ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read,
                               LPOVERLAPPED overlapped) {
    {
        std::lock_guard lock(state_mutex_);
        // Read failures are injected the same way as write failures; reads are never held.
        if (read_failures_ > 0) {
            --read_failures_;
            ::SetLastError(read_error_);
            return FALSE;
        }
    }
    BOOL ok = ::ReadFile(file, buffer, length, read, overlapped);
    if (!ok) {
        const DWORD error = ::GetLastError();
        as_device_error(error, closed_by_owner(file));
    }
    return ok;
}

DWORD FakeWin32System::WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    bool held = false;
    // A zero timeout is a poll and is not counted as a waiter.
    if (milliseconds != 0) {
        std::lock_guard lock(state_mutex_);
        for (const auto& write : held_writes_) {
            // The wait counts as a write waiter when its object is the event of a held write.
            held = held || write.overlapped->hEvent == object;
        }
        if (held) {
            // Counted before the wait and uncounted after it, so wait_for_write_waiter sees a
            // thread that is blocked on a held write.
            ++write_waiters_;
            held_changed_.notify_all();
        }
    }
    const DWORD result = ::WaitForSingleObject(object, milliseconds);
    if (held) {
        std::lock_guard lock(state_mutex_);
        --write_waiters_;
    }
    return result;
}

bool FakeWin32System::wait_for_write_waiter() {
    std::unique_lock lock(state_mutex_);
    // False when no thread waited on a held write within ten seconds.
    return held_changed_.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return write_waiters_ > 0; });
}

BOOL FakeWin32System::GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                                          BOOL wait) {
    // Completion errors get the same mapping as failed reads and writes, so a pipe that breaks
    // during a read reports a disconnected device.
    BOOL ok = ::GetOverlappedResult(file, overlapped, transferred, wait);
    if (!ok) {
        const DWORD error = ::GetLastError();
        as_device_error(error, closed_by_owner(file));
    }
    return ok;
}

BOOL FakeWin32System::CloseHandle(HANDLE object) {
    // The far end of a closed pipe is let go of once the handle is closed:
    // a system that kept every pipe ever opened would make each unplug
    // disconnect them all, slowing later cycles of a long run.
    std::shared_ptr<FakeHidEndpoint> closed_pipe;
    {
        std::lock_guard lock(state_mutex_);
        // Closing a value that was already closed and not handed out again counts as a stray call.
        if (closed_.count(object) != 0 && ledger_.count(object) == 0) {
            ++calls_on_closed_handles_;
        }
        auto it = handles_.find(object);
        if (it != handles_.end()) {
            auto& c = collections_[it->second];
            // The collection's count and this client's pipe end go; the latest endpoint stays for
            // endpoint() and unplug.
            --c.open_handles;
            if (auto pipe = c.open_endpoints.find(object); pipe != c.open_endpoints.end()) {
                closed_pipe = std::move(pipe->second);
                c.open_endpoints.erase(pipe);
            }
            handles_.erase(it);
            closed_.insert(object);
            // As on Windows, closing a handle does not finish its pending
            // I/O: the driver completes it later, if at all. A held write
            // stays held (only complete_held_write ends it now), so whoever
            // closes a handle must cancel its writes first.
        }
        // Radio and GATT handles are dropped as well; for a handle of another kind the erase and
        // the close find nothing.
        radio_handles_.erase(object);
        gatt_->close(object);
        // A second close of any handle handed out here is a stray call too:
        // by then the number may name another caller's event or file.
        if (ledger_.erase(object) != 0) {
            closed_.insert(object);
        }
    }
    // Closed before the far end goes (closed_pipe is destroyed on return).
    return ::CloseHandle(object);
}

BOOL FakeWin32System::CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
    {
        std::lock_guard lock(state_mutex_);
        // A closed handle is rejected before ignore_cancels_ and the held writes are looked at.
        if (closed_.count(file) != 0) {
            calls_on_closed_handles_ += ledger_.count(file) == 0 ? 1 : 0;
            // As on Windows: a closed handle no longer names its I/O, which
            // stays pending.
            ::SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        bool cancelled = false;
        if (ignore_cancels_) {
            return TRUE;
        }
        // Held writes of this file end as cancelled: status set, event signalled, entry removed. A
        // null overlapped cancels all of them.
        for (auto it = held_writes_.begin(); it != held_writes_.end();) {
            if (it->file == file && (overlapped == nullptr || it->overlapped == overlapped)) {
                it->overlapped->Internal = kStatusCancelled;
                ::SetEvent(it->overlapped->hEvent);
                it = held_writes_.erase(it);
                cancelled = true;
            } else {
                ++it;
            }
        }
        // A specific held write is answered here; a cancel of everything still goes on to the
        // kernel for the pipe's real I/O.
        if (cancelled && overlapped != nullptr) {
            return TRUE;
        }
    }
    return ::CancelIoEx(file, overlapped);
}

// ---- window manager ----

HDEVNOTIFY FakeWin32System::RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD) {
    auto* header = static_cast<DEV_BROADCAST_HDR*>(filter);
    std::unique_lock lock(state_mutex_);
    // Every registration, even a failing one, makes the recipient the window that test messages go
    // to.
    window_ = static_cast<HWND>(recipient);
    if (header == nullptr) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The note number is used up before the checks, so a failed registration still advances the
    // counter.
    auto note = reinterpret_cast<HDEVNOTIFY>(next_note_++);
    // The injected failure applies to handle registrations only; interface registrations still
    // succeed.
    if (header->dbch_devicetype == DBT_DEVTYP_HANDLE && handle_registration_error_ != 0) {
        ::SetLastError(handle_registration_error_);
        return nullptr;
    }
    if (header->dbch_devicetype == DBT_DEVTYP_HANDLE) {
        // Counted in held_waiting_ while parked, so wait_for_held_registration can tell a test
        // that the registration is in progress.
        ++held_waiting_;
        held_changed_.notify_all();
        // At most kWaitLimit: a test that failed before letting go still ends.
        wait_within_limit(held_changed_, lock, [&] { return !hold_registrations_; });
        --held_waiting_;
        // Recorded only after the hold ends, so a message sent while the registration is parked
        // finds no note for the handle.
        handle_notes_[note] = reinterpret_cast<DEV_BROADCAST_HANDLE*>(header)->dbch_handle;
        ++handle_registrations_made_;
        return note;
    }
    if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
        interface_notes_.insert(note);
        return note;
    }
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL FakeWin32System::UnregisterDeviceNotification(HDEVNOTIFY notification) {
    std::lock_guard lock(state_mutex_);
    // A note of either kind unregisters; a second unregister of the same note fails with
    // ERROR_INVALID_HANDLE.
    if (handle_notes_.erase(notification) + interface_notes_.erase(notification) == 0) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HWND FakeWin32System::CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name,
                                      DWORD style, int x, int y, int width, int height, HWND parent,
                                      HMENU menu, HINSTANCE instance, LPVOID parameter) {
    {
        std::lock_guard lock(state_mutex_);
        // Checked before the real window is created, so a failed create leaves window_ unchanged.
        if (fail_window_) {
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    HWND window = ::CreateWindowExW(ex_style, class_name, window_name, style, x, y, width, height,
                                    parent, menu, instance, parameter);
    std::lock_guard lock(state_mutex_);
    // The new window becomes the target of send() until a registration names another recipient.
    window_ = window;
    return window;
}

HPOWERNOTIFY FakeWin32System::RegisterSuspendResumeNotification(HANDLE, DWORD) {
    // A fixed token; power messages come only through send_power, so nothing is recorded.
    return reinterpret_cast<HPOWERNOTIFY>(0x50E5);
}

BOOL FakeWin32System::UnregisterSuspendResumeNotification(HPOWERNOTIFY) {
    return TRUE;
}

// ---- device installation ----

HDEVINFO FakeWin32System::SetupDiCreateDeviceInfoList(const GUID*, HWND) {
    std::lock_guard lock(state_mutex_);
    // Sets are numbered by a counter and mapped to their contents; the handle is the number
    // itself.
    const auto id = next_set_++;
    sets_[id] = Set{};
    return reinterpret_cast<HDEVINFO>(id);
}

BOOL FakeWin32System::SetupDiOpenDeviceInterfaceW(HDEVINFO set, PCWSTR path, DWORD,
                                                  PSP_DEVICE_INTERFACE_DATA data) {
    std::lock_guard lock(state_mutex_);
    auto it = sets_.find(reinterpret_cast<std::uintptr_t>(set));
    auto* c = find_path(path != nullptr ? path : L"");
    auto* other = find_interface(path != nullptr ? path : L"");
    // A path that is no HID collection but a present other interface joins the set's others, with
    // Reserved offset by kOtherInterface.
    if (it != sets_.end() && c == nullptr && other != nullptr && other->present) {
        const auto index = static_cast<std::size_t>(other - interfaces_.data());
        it->second.others.push_back(index);
        if (data != nullptr) {
            data->InterfaceClassGuid = other->interface_class;
            data->Flags = SPINT_ACTIVE;
            data->Reserved = kOtherInterface + index;
        }
        return TRUE;
    }
    if (it == sets_.end() || c == nullptr || !c->script.present) {
        ::SetLastError(ERROR_NO_SUCH_DEVICE_INTERFACE);
        return FALSE;
    }
    const auto index = static_cast<std::size_t>(c - collections_.data());
    it->second.interfaces.push_back(index);
    if (data != nullptr) {
        data->InterfaceClassGuid = kHidClass;
        data->Flags = SPINT_ACTIVE;
        // HID collections are marked with index + 1, so that 0 stays invalid for the detail call.
        data->Reserved = index + 1;
    }
    return TRUE;
}

BOOL FakeWin32System::SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
    std::lock_guard lock(state_mutex_);
    auto it = sets_.find(reinterpret_cast<std::uintptr_t>(set));
    if (it == sets_.end()) {
        ::SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    // The set's device nodes: its HID collections, its other interfaces'
    // owners, then the nodes opened by instance id.
    std::vector<DEVINST> nodes;
    for (std::size_t i : it->second.interfaces) {
        nodes.push_back(kFirstNode + static_cast<DEVINST>(i));
    }
    for (std::size_t i : it->second.others) {
        nodes.push_back(tree_node_of(interfaces_[i].instance_id));
    }
    nodes.insert(nodes.end(), it->second.nodes.begin(), it->second.nodes.end());
    // A 0 node, from an other interface whose instance id names no tree node, ends the enumeration
    // at that position as if the list had run out.
    if (index >= nodes.size() || nodes[index] == 0) {
        ::SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->DevInst = nodes[index];
    return TRUE;
}

BOOL FakeWin32System::SetupDiOpenDeviceInfoW(HDEVINFO set, PCWSTR instance_id, HWND, DWORD,
                                             PSP_DEVINFO_DATA data) {
    std::lock_guard lock(state_mutex_);
    auto it = sets_.find(reinterpret_cast<std::uintptr_t>(set));
    // Only tree nodes can be opened by instance id; the id is matched without regard to case.
    const DEVINST node = tree_node_of(instance_id != nullptr ? instance_id : L"");
    if (it == sets_.end() || node == 0) {
        ::SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    // Appended after the set's collections and other interfaces in enumeration order.
    it->second.nodes.push_back(node);
    if (data != nullptr) {
        data->DevInst = node;
    }
    return TRUE;
}

BOOL FakeWin32System::SetupDiGetDevicePropertyW(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*,
                                                DEVPROPTYPE*, PBYTE, DWORD, PDWORD, DWORD) {
    ::SetLastError(ERROR_NOT_FOUND);
    // No device property is served through SetupAPI; every key gets ERROR_NOT_FOUND.
    return FALSE;
}

HDEVINFO FakeWin32System::SetupDiGetClassDevsW(const GUID* class_guid, PCWSTR enumerator, HWND,
                                               DWORD) {
    std::lock_guard lock(state_mutex_);
    const auto id = next_set_++;
    Set set;
    // A null class or the HID class lists the present HID collections; any other class lists the
    // present interfaces of that class.
    if (class_guid != nullptr && *class_guid != kHidClass) {
        // Another class: its present interfaces, under the enumerator's node when one is named.
        for (std::size_t i = 0; i < interfaces_.size(); ++i) {
            const auto& other = interfaces_[i];
            // The enumerator is compared with the interface's own instance id, whole and without
            // regard to case.
            if (other.present && other.interface_class == *class_guid &&
                (enumerator == nullptr || lower(enumerator) == lower(other.instance_id))) {
                set.others.push_back(i);
            }
        }
        sets_[id] = std::move(set);
        return reinterpret_cast<HDEVINFO>(id);
    }
    for (std::size_t i = 0; i < collections_.size(); ++i) {
        if (collections_[i].script.present) {
            set.interfaces.push_back(i);
        }
    }
    sets_[id] = std::move(set);
    return reinterpret_cast<HDEVINFO>(id);
}

BOOL FakeWin32System::SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    std::lock_guard lock(state_mutex_);
    return sets_.erase(reinterpret_cast<std::uintptr_t>(set)) != 0;
}

BOOL FakeWin32System::SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID*,
                                                  DWORD index, PSP_DEVICE_INTERFACE_DATA data) {
    std::lock_guard lock(state_mutex_);
    auto it = sets_.find(reinterpret_cast<std::uintptr_t>(set));
    if (it == sets_.end() || data == nullptr || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::size_t collections = it->second.interfaces.size();
    // Indices run over the collections first, then the other interfaces: with 2 collections, index
    // 2 is the first other interface.
    if (index >= collections && index - collections < it->second.others.size()) {
        const std::size_t other = it->second.others[index - collections];
        data->InterfaceClassGuid = interfaces_[other].interface_class;
        data->Flags = SPINT_ACTIVE;
        data->Reserved = kOtherInterface + other;
        return TRUE;
    }
    if (index >= collections) {
        ::SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->InterfaceClassGuid = kHidClass;
    data->Flags = SPINT_ACTIVE;
    data->Reserved = it->second.interfaces[index] + 1;
    return TRUE;
}

BOOL FakeWin32System::SetupDiGetDeviceInterfaceDetailW(HDEVINFO, PSP_DEVICE_INTERFACE_DATA data,
                                                       PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                                       DWORD size, PDWORD required,
                                                       PSP_DEVINFO_DATA device) {
    std::lock_guard lock(state_mutex_);
    // Reserved tells the kinds apart: from kOtherInterface on it holds an other interface's index,
    // and below that a collection's index + 1.
    const bool other = data != nullptr && data->Reserved >= kOtherInterface &&
                       data->Reserved - kOtherInterface < interfaces_.size();
    if (data == nullptr ||
        (!other && (data->Reserved == 0 || data->Reserved > collections_.size()))) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::size_t index = other ? data->Reserved - kOtherInterface : data->Reserved - 1;
    const std::wstring& path = other ? interfaces_[index].path : collections_[index].script.path;
    const DWORD lie = other ? interfaces_[index].lie_about_detail_size
                            : collections_[index].script.lie_about_detail_size;
    // Needed bytes are the header before DevicePath plus the path and its terminator.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                           (path.size() + 1) * sizeof(wchar_t));
    // A buffer that is given but has no room for the header and a single character is counted
    // apart from an ordinary short buffer.
    if (detail != nullptr &&
        size < offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + sizeof(wchar_t)) {
        ++undersized_detail_buffers_;
    }
    // A size query or a buffer that is too small reports the needed size, or the scripted lie when
    // one is set, and fails.
    if (detail == nullptr || size < needed) {
        if (required != nullptr) {
            *required = lie != 0 ? lie : needed;
        }
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // cbSize is checked only once the buffer is big enough.
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        ::SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    if (device != nullptr) {
        // The device node is the tree node of an other interface's instance id, or kFirstNode +
        // index for a collection.
        device->DevInst = other ? tree_node_of(interfaces_[index].instance_id)
                                : kFirstNode + static_cast<DEVINST>(index);
    }
    return TRUE;
}

// ---- configuration manager ----

HMODULE FakeWin32System::cfgmgr32_module() {
    return nullptr;
}

CONFIGRET FakeWin32System::CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG) {
    std::unique_lock lock(state_mutex_);
    // A one-shot hold: the first query after arming parks here and wakes
    // wait_for_held_parent_query, until release_parent_query or kWaitLimit.
    if (hold_next_parent_) {
        hold_next_parent_ = false;
        parent_query_held_ = true;
        held_changed_.notify_all();
        // At most kWaitLimit: a test that failed before letting go still ends.
        wait_within_limit(held_changed_, lock, [&] { return !parent_query_held_; });
    }
    // A tree node answers from its parent id and fails when that id names no tree node; a
    // collection node answers from parent_of.
    if (const auto* tree_node = find_tree_node(node)) {
        const DEVINST above = tree_node_of(tree_node->parent_id);
        if (above == 0) {
            return CR_NO_SUCH_DEVNODE;
        }
        *parent = above;
        return CR_SUCCESS;
    }
    auto* c = find_node(node);
    if (c == nullptr) {
        return CR_NO_SUCH_DEVNODE;
    }
    *parent = parent_of(static_cast<std::size_t>(c - collections_.data()));
    return CR_SUCCESS;
}

CONFIGRET FakeWin32System::CM_Get_Device_ID_Size(PULONG length, DEVINST node, ULONG) {
    std::lock_guard lock(state_mutex_);
    // Sizes are in characters without the terminator, so CM_Get_Device_IDW needs one more.
    if (const auto* tree_node = find_tree_node(node)) {
        *length = static_cast<ULONG>(tree_node->instance_id.size());
        return CR_SUCCESS;
    }
    // A parent node is found through the first collection that names it.
    if (const auto* parent = find_parent(node)) {
        *length = static_cast<ULONG>(parent->script.parent_instance_id.size());
        return CR_SUCCESS;
    }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET FakeWin32System::CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG) {
    std::lock_guard lock(state_mutex_);
    const auto* tree_node = find_tree_node(node);
    const auto* parent = tree_node == nullptr ? find_parent(node) : nullptr;
    if (tree_node == nullptr && parent == nullptr) {
        return CR_NO_SUCH_DEVNODE;
    }
    const auto& id =
        tree_node != nullptr ? tree_node->instance_id : parent->script.parent_instance_id;
    // Length is in characters and must include the terminator: a 20-character id needs 21.
    if (length < id.size() + 1) {
        return CR_BUFFER_SMALL;
    }
    std::memcpy(buffer, id.c_str(), (id.size() + 1) * sizeof(wchar_t));
    return CR_SUCCESS;
}

CONFIGRET FakeWin32System::CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key,
                                                    DEVPROPTYPE* type, PBYTE buffer, PULONG size,
                                                    ULONG) {
    std::lock_guard lock(state_mutex_);
    // Properties are served only for collection parents, not for tree nodes.
    const auto* parent = find_parent(node);
    if (parent == nullptr) {
        return CR_NO_SUCH_DEVNODE;
    }
    if (key == nullptr || type == nullptr || size == nullptr) {
        return CR_INVALID_POINTER;
    }
    *type = DEVPROP_TYPE_STRING;
    // Keys are compared byte for byte. Only the enumerator name and the instance id are known, and
    // both are strings.
    if (std::memcmp(key, &platform::kDevicePropertyEnumeratorName, sizeof(DEVPROPKEY)) == 0) {
        return copy_string(parent->script.parent_enumerator, buffer, size);
    }
    if (std::memcmp(key, &platform::kDevicePropertyInstanceId, sizeof(DEVPROPKEY)) == 0) {
        return copy_string(parent->script.parent_instance_id, buffer, size);
    }
    return CR_NO_SUCH_VALUE;
}

} // namespace ffbtest::windows
