#include "tests/winsim/FakeWin32System.hpp"

#include "core/PortixException.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <cwctype>

namespace ffbtest::windows {
namespace {

// The HID interface class of Windows.
constexpr GUID kHidClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr std::uintptr_t kPreparsedBase = 0x9000;
// NTSTATUS of a cancelled I/O (ntstatus.h clashes with windows.h).
constexpr ULONG_PTR kStatusCancelled = 0xC0000120;

std::wstring lower(std::wstring text) {
    for (auto& c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

// A read or write on a pipe whose server end went away fails the way a HID
// read fails on a removed device; one on a handle its owner closed meanwhile
// fails as an aborted operation, as on Windows.
void as_device_error(bool closed_by_owner) {
    const DWORD error = ::GetLastError();
    if (closed_by_owner) {
        ::SetLastError(ERROR_OPERATION_ABORTED);
        return;
    }
    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA) {
        ::SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    }
}

CONFIGRET copy_string(const std::wstring& text, PBYTE buffer, PULONG size) {
    const ULONG needed = static_cast<ULONG>((text.size() + 1) * sizeof(wchar_t));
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
    static std::atomic<unsigned> counter{0};
    return ++counter;
}

} // namespace

FakeWin32System::FakeWin32System() = default;

FakeWin32System::~FakeWin32System() {
    std::vector<HANDLE> open;
    {
        std::lock_guard lock(state_mutex_);
        for (const auto& [handle, index] : handles_) {
            (void)index;
            open.push_back(handle);
        }
        handles_.clear();
    }
    for (HANDLE handle : open) {
        ::CloseHandle(handle);
    }
}

// ---- script ----

void FakeWin32System::add(FakeHidCollection collection) {
    std::lock_guard lock(state_mutex_);
    collections_.push_back(Collection{std::move(collection), {}, 0});
}

void FakeWin32System::set_present(const std::wstring& path, bool present) {
    std::lock_guard lock(state_mutex_);
    if (auto* c = find_path(path)) {
        c->script.present = present;
    }
}

std::shared_ptr<FakeHidEndpoint> FakeWin32System::endpoint(const std::wstring& path) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_path(path);
    return c != nullptr && !c->endpoints.empty() ? c->endpoints.back() : nullptr;
}

int FakeWin32System::get_feature_calls(const std::wstring& path) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_path(path);
    return c != nullptr ? c->script.get_feature_calls : 0;
}

int FakeWin32System::open_handles(const std::wstring& path) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_path(path);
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
    return it != handles_.end() ? &collections_[it->second] : nullptr;
}

FakeWin32System::Collection* FakeWin32System::find_preparsed(PHIDP_PREPARSED_DATA data) {
    const auto value = reinterpret_cast<std::uintptr_t>(data);
    if (value < kPreparsedBase || value >= kPreparsedBase + collections_.size()) {
        return nullptr;
    }
    return &collections_[value - kPreparsedBase];
}

FakeWin32System::Collection* FakeWin32System::find_node(DEVINST node) {
    if (node < kFirstNode || node >= kFirstNode + collections_.size()) {
        return nullptr;
    }
    return &collections_[node - kFirstNode];
}

DEVINST FakeWin32System::parent_of(std::size_t index) const {
    const auto& script = collections_[index].script;
    return script.parent_node != 0 ? script.parent_node
                                   : kFirstParent + static_cast<DEVINST>(index);
}

const FakeWin32System::Collection* FakeWin32System::find_parent(DEVINST node) {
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
    return ::SendMessageW(window(), message, wparam, lparam);
}

LRESULT FakeWin32System::send_interface_event(WPARAM event, const std::wstring& path) {
    const std::size_t size =
        offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(wchar_t);
    std::vector<std::byte> storage(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)));
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
    record->dbcc_size = static_cast<DWORD>(size);
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    record->dbcc_classguid = kHidClass;
    std::memcpy(record->dbcc_name, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return send(WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record));
}

LRESULT FakeWin32System::send_handle_event(WPARAM event, HDEVNOTIFY notification, HANDLE file) {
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
    const auto watched = watched_handles(path);
    {
        std::lock_guard lock(state_mutex_);
        auto* c = find_path(path);
        if (c == nullptr) {
            return;
        }
        c->script.present = false;
        endpoints = c->endpoints;
    }
    for (auto& endpoint : endpoints) {
        endpoint->disconnect();
    }
    for (const auto& [note, file] : watched) {
        send_handle_event(DBT_DEVICEREMOVECOMPLETE, note, file);
    }
    send_interface_event(DBT_DEVICEREMOVECOMPLETE, path);
}

void FakeWin32System::remove_orderly(const std::wstring& path) {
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
    held_changed_.notify_all();
}

bool FakeWin32System::wait_for_held_registration() {
    std::unique_lock lock(state_mutex_);
    return held_changed_.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return held_waiting_ > 0; });
}

void FakeWin32System::fail_writes(DWORD error, int times) {
    std::lock_guard lock(state_mutex_);
    write_error_ = error;
    write_failures_ = times;
}

void FakeWin32System::hold_writes(int times) {
    std::lock_guard lock(state_mutex_);
    writes_to_hold_ = times;
}

bool FakeWin32System::complete_held_write() {
    std::lock_guard lock(state_mutex_);
    if (held_writes_.empty()) {
        return false;
    }
    auto [overlapped, length] = held_writes_.front();
    held_writes_.erase(held_writes_.begin());
    overlapped->Internal = 0;
    overlapped->InternalHigh = length;
    ::SetEvent(overlapped->hEvent);
    return true;
}

void FakeWin32System::ignore_cancels(bool ignore) {
    std::lock_guard lock(state_mutex_);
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

// ---- HID library ----

void FakeWin32System::HidD_GetHidGuid(LPGUID guid) {
    {
        std::lock_guard lock(state_mutex_);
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
    if (c == nullptr || length < needed) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), needed);
    return TRUE;
}

BOOLEAN FakeWin32System::HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) {
    std::lock_guard lock(state_mutex_);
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
    ++c->script.get_feature_calls;
    auto it = c->script.feature_reports.find(bytes[0]);
    if (it == c->script.feature_reports.end()) {
        ::SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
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
    return FALSE;
}

NTSTATUS FakeWin32System::HidP_GetCaps(PHIDP_PREPARSED_DATA data, PHIDP_CAPS caps) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_preparsed(data);
    if (c == nullptr) {
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    }
    *caps = HIDP_CAPS{};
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
    const auto& list = type == HidP_Input    ? c->script.input_values
                       : type == HidP_Output ? c->script.output_values
                                             : c->script.feature_values;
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
    const auto& list = type == HidP_Output ? c->script.output_buttons : none;
    const USHORT count = std::min<USHORT>(*length, static_cast<USHORT>(list.size()));
    std::copy_n(list.begin(), count, caps);
    *length = count;
    return HIDP_STATUS_SUCCESS;
}

NTSTATUS FakeWin32System::HidP_GetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE, PULONG length,
                                                      PHIDP_PREPARSED_DATA) {
    *length = 0;
    return HIDP_STATUS_SUCCESS;
}

// ---- kernel ----

HANDLE FakeWin32System::CreateFileW(LPCWSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                    DWORD flags, HANDLE) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_path(name != nullptr ? name : L"");
    if (c == nullptr || !c->script.present) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring pipe = L"\\\\.\\pipe\\ffbtest-hid-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(next_pipe_number());
    HANDLE server = ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                       65536, 65536, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    HANDLE client = ::CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
    if (client == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(server);
        ::SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    ::SetNamedPipeHandleState(client, &mode, nullptr, nullptr);
    c->endpoints.push_back(std::make_shared<FakeHidEndpoint>(server));
    ++c->open_handles;
    handles_[client] = static_cast<std::size_t>(c - collections_.data());
    closed_.erase(client);
    return client;
}

DWORD FakeWin32System::GetLastError() {
    return ::GetLastError();
}

bool FakeWin32System::closed_by_owner(HANDLE file) {
    std::lock_guard lock(state_mutex_);
    return closed_.count(file) != 0;
}

HANDLE FakeWin32System::CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manual_reset,
                                     BOOL initial_state, LPCWSTR name) {
    return ::CreateEventW(security, manual_reset, initial_state, name);
}

BOOL FakeWin32System::WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written,
                                LPOVERLAPPED overlapped) {
    {
        std::lock_guard lock(state_mutex_);
        if (write_failures_ > 0) {
            --write_failures_;
            ::SetLastError(write_error_);
            return FALSE;
        }
        if (writes_to_hold_ > 0 && overlapped != nullptr) {
            --writes_to_hold_;
            overlapped->Internal = STATUS_PENDING;
            held_writes_.emplace_back(overlapped, length);
            ::SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
    }
    BOOL ok = ::WriteFile(file, buffer, length, written, overlapped);
    if (!ok) {
        as_device_error(closed_by_owner(file));
    }
    return ok;
}

BOOL FakeWin32System::ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read,
                               LPOVERLAPPED overlapped) {
    BOOL ok = ::ReadFile(file, buffer, length, read, overlapped);
    if (!ok) {
        as_device_error(closed_by_owner(file));
    }
    return ok;
}

DWORD FakeWin32System::WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    bool held = false;
    if (milliseconds != 0) {
        std::lock_guard lock(state_mutex_);
        for (const auto& [overlapped, length] : held_writes_) {
            (void)length;
            held = held || overlapped->hEvent == object;
        }
        if (held) {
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
    return held_changed_.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return write_waiters_ > 0; });
}

BOOL FakeWin32System::GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                                          BOOL wait) {
    BOOL ok = ::GetOverlappedResult(file, overlapped, transferred, wait);
    if (!ok) {
        as_device_error(closed_by_owner(file));
    }
    return ok;
}

BOOL FakeWin32System::CloseHandle(HANDLE object) {
    {
        std::lock_guard lock(state_mutex_);
        auto it = handles_.find(object);
        if (it != handles_.end()) {
            --collections_[it->second].open_handles;
            handles_.erase(it);
            closed_.insert(object);
        }
    }
    return ::CloseHandle(object);
}

BOOL FakeWin32System::CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
    {
        std::lock_guard lock(state_mutex_);
        bool cancelled = false;
        if (ignore_cancels_) {
            return TRUE;
        }
        for (auto it = held_writes_.begin(); it != held_writes_.end();) {
            if (overlapped == nullptr || it->first == overlapped) {
                it->first->Internal = kStatusCancelled;
                ::SetEvent(it->first->hEvent);
                it = held_writes_.erase(it);
                cancelled = true;
            } else {
                ++it;
            }
        }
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
    window_ = static_cast<HWND>(recipient);
    if (header == nullptr) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto note = reinterpret_cast<HDEVNOTIFY>(next_note_++);
    if (header->dbch_devicetype == DBT_DEVTYP_HANDLE) {
        ++held_waiting_;
        held_changed_.notify_all();
        held_changed_.wait(lock, [&] { return !hold_registrations_; });
        --held_waiting_;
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
        if (fail_window_) {
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    HWND window = ::CreateWindowExW(ex_style, class_name, window_name, style, x, y, width, height,
                                    parent, menu, instance, parameter);
    std::lock_guard lock(state_mutex_);
    window_ = window;
    return window;
}

HPOWERNOTIFY FakeWin32System::RegisterSuspendResumeNotification(HANDLE, DWORD) {
    return reinterpret_cast<HPOWERNOTIFY>(0x50E5);
}

BOOL FakeWin32System::UnregisterSuspendResumeNotification(HPOWERNOTIFY) {
    return TRUE;
}

// ---- device installation ----

HDEVINFO FakeWin32System::SetupDiCreateDeviceInfoList(const GUID*, HWND) {
    std::lock_guard lock(state_mutex_);
    const auto id = next_set_++;
    sets_[id] = Set{};
    return reinterpret_cast<HDEVINFO>(id);
}

BOOL FakeWin32System::SetupDiOpenDeviceInterfaceW(HDEVINFO set, PCWSTR path, DWORD,
                                                  PSP_DEVICE_INTERFACE_DATA data) {
    std::lock_guard lock(state_mutex_);
    auto it = sets_.find(reinterpret_cast<std::uintptr_t>(set));
    auto* c = find_path(path != nullptr ? path : L"");
    if (it == sets_.end() || c == nullptr || !c->script.present) {
        ::SetLastError(ERROR_NO_SUCH_DEVICE_INTERFACE);
        return FALSE;
    }
    const auto index = static_cast<std::size_t>(c - collections_.data());
    it->second.interfaces.push_back(index);
    if (data != nullptr) {
        data->InterfaceClassGuid = kHidClass;
        data->Flags = SPINT_ACTIVE;
        data->Reserved = index + 1;
    }
    return TRUE;
}

BOOL FakeWin32System::SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
    std::lock_guard lock(state_mutex_);
    auto it = sets_.find(reinterpret_cast<std::uintptr_t>(set));
    if (it == sets_.end() || index >= it->second.interfaces.size()) {
        ::SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->DevInst = kFirstNode + static_cast<DEVINST>(it->second.interfaces[index]);
    return TRUE;
}

BOOL FakeWin32System::SetupDiOpenDeviceInfoW(HDEVINFO, PCWSTR, HWND, DWORD, PSP_DEVINFO_DATA) {
    ::SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
}

BOOL FakeWin32System::SetupDiGetDevicePropertyW(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*,
                                                DEVPROPTYPE*, PBYTE, DWORD, PDWORD, DWORD) {
    ::SetLastError(ERROR_NOT_FOUND);
    return FALSE;
}

HDEVINFO FakeWin32System::SetupDiGetClassDevsW(const GUID*, PCWSTR, HWND, DWORD) {
    std::lock_guard lock(state_mutex_);
    const auto id = next_set_++;
    Set set;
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
    if (index >= it->second.interfaces.size()) {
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
    if (data == nullptr || data->Reserved == 0 || data->Reserved > collections_.size()) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::size_t index = data->Reserved - 1;
    const auto& script = collections_[index].script;
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                           (script.path.size() + 1) * sizeof(wchar_t));
    if (detail == nullptr || size < needed) {
        if (required != nullptr) {
            *required = script.lie_about_detail_size != 0 ? script.lie_about_detail_size : needed;
        }
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        ::SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, script.path.c_str(),
                (script.path.size() + 1) * sizeof(wchar_t));
    if (device != nullptr) {
        device->DevInst = kFirstNode + static_cast<DEVINST>(index);
    }
    return TRUE;
}

// ---- configuration manager ----

CONFIGRET FakeWin32System::CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG) {
    std::lock_guard lock(state_mutex_);
    auto* c = find_node(node);
    if (c == nullptr) {
        return CR_NO_SUCH_DEVNODE;
    }
    *parent = parent_of(static_cast<std::size_t>(c - collections_.data()));
    return CR_SUCCESS;
}

CONFIGRET FakeWin32System::CM_Get_Device_ID_Size(PULONG length, DEVINST node, ULONG) {
    std::lock_guard lock(state_mutex_);
    if (const auto* parent = find_parent(node)) {
        *length = static_cast<ULONG>(parent->script.parent_instance_id.size());
        return CR_SUCCESS;
    }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET FakeWin32System::CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG) {
    std::lock_guard lock(state_mutex_);
    const auto* parent = find_parent(node);
    if (parent == nullptr) {
        return CR_NO_SUCH_DEVNODE;
    }
    const auto& id = parent->script.parent_instance_id;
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
    const auto* parent = find_parent(node);
    if (parent == nullptr) {
        return CR_NO_SUCH_DEVNODE;
    }
    if (key == nullptr || type == nullptr || size == nullptr) {
        return CR_INVALID_POINTER;
    }
    *type = DEVPROP_TYPE_STRING;
    if (std::memcmp(key, &platform::kDevicePropertyEnumeratorName, sizeof(DEVPROPKEY)) == 0) {
        return copy_string(parent->script.parent_enumerator, buffer, size);
    }
    if (std::memcmp(key, &platform::kDevicePropertyInstanceId, sizeof(DEVPROPKEY)) == 0) {
        return copy_string(parent->script.parent_instance_id, buffer, size);
    }
    return CR_NO_SUCH_VALUE;
}

} // namespace ffbtest::windows
