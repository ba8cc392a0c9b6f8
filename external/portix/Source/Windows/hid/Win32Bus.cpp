#include "Windows/hid/Win32Bus.hpp"

#include "Windows/hid/CooldownAllocatorReport.hpp"
#include "Windows/hid/DeviceInfoSet.hpp"
#include "Windows/hid/ProductTable.hpp"
#include "Windows/hid/Win32Device.hpp"
#include "Windows/hid/Win32Strings.hpp"
#include "Windows/hid/Win32System.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/thread_name.hpp"

#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <regex>
#include <system_error>

namespace portix {
namespace {

constexpr wchar_t kWindowClass[] = L"Norv_Portix_MainWindow";
// Upper bounds for sizes the system reports: a device path or a property
// string never comes near them, so anything larger is a broken answer.
constexpr DWORD kLongestInterfaceDetail = 64 * 1024;
constexpr ULONG kLongestPropertyBytes = 64 * 1024;
constexpr std::size_t kLongestPresencePath = 260;
constexpr std::int64_t kCooldownUs = 60'000'000;
constexpr std::size_t kRestingBlockLimit = 10'000;
constexpr std::int64_t kOverwriteReportMs = 86'400'000;

constexpr WPARAM kArrival = DBT_DEVICEARRIVAL;
constexpr WPARAM kQueryRemove = DBT_DEVICEQUERYREMOVE;
constexpr WPARAM kQueryRemoveFailed = DBT_DEVICEQUERYREMOVEFAILED;
constexpr WPARAM kRemovePending = DBT_DEVICEREMOVEPENDING;
constexpr WPARAM kRemoveComplete = DBT_DEVICEREMOVECOMPLETE;

// Set on a window thread whose bus ended on it: the thread leaves its message
// loop without touching the bus again.
thread_local bool window_thread_orphaned = false;

LRESULT CALLBACK static_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* bus = reinterpret_cast<Win32Bus*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (bus == nullptr) {
        return message == WM_NCCREATE ? TRUE : ::DefWindowProcW(window, message, wparam, lparam);
    }
    // Held for the whole message: whatever the handling does, the bus cannot
    // end half-way through it. When the owners let go meanwhile, the bus ends
    // here, after the message (see the destructor). Nothing to hold while the
    // bus is being destroyed elsewhere: that thread joins this one first.
    const std::shared_ptr<Win32Bus> held = bus->weak_from_this().lock();
    return bus->window_procedure(window, message, wparam, lparam);
}

// The interface name of a device-interface record, read only within the
// size the record gives; empty when it holds no terminated name.
std::string interface_name(const DEV_BROADCAST_HDR* header) {
    constexpr std::size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    if (header->dbch_size < kNameOffset + sizeof(wchar_t)) {
        return {};
    }
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    const std::size_t characters = (header->dbch_size - kNameOffset) / sizeof(wchar_t);
    if (std::wmemchr(record->dbcc_name, L'\0', characters) == nullptr) {
        return {};
    }
    return wide_to_lower_utf8(record->dbcc_name);
}

// A string property of a device node, read with the size the system gives
// after checking it; nothing when any step fails.
bool read_string_property(IWin32System& system, DEVINST node, const DEVPROPKEY& key,
                          std::wstring& out) {
    DEVPROPTYPE type = 0;
    ULONG size = 0;
    if (system.CM_Get_DevNode_PropertyW(node, &key, &type, nullptr, &size, 0) != CR_BUFFER_SMALL ||
        type != DEVPROP_TYPE_STRING) {
        return false;
    }
    if (size < sizeof(wchar_t) || size > kLongestPropertyBytes) {
        return false;
    }
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    ULONG read_size = static_cast<ULONG>((buffer.size() - 1) * sizeof(wchar_t));
    if (system.CM_Get_DevNode_PropertyW(node, &key, &type, reinterpret_cast<PBYTE>(buffer.data()),
                                        &read_size, 0) != CR_SUCCESS) {
        return false;
    }
    buffer.back() = L'\0';
    out = buffer.data();
    return true;
}

} // namespace

// A request another thread hands to the window thread. It lives on the heap,
// shared by the caller and the window thread, and is found by its number:
// a caller whose wait timed out leaves, and a late answer is written into
// the shared record, never into the caller's stack.
struct Win32Bus::Request {
    std::uint32_t size = sizeof(Request);
    bool handle_flag = false;
    bool interface_flag = false;
    bool presence_flag = false;
    bool unregister_flag = false;
    ErrorCode error_code = ErrorCode::Success;
    std::uint32_t windows_error = 0;
    HANDLE file = nullptr;
    HDEVNOTIFY handle_note = nullptr;
    GUID interface_class{};
    HDEVNOTIFY interface_note = nullptr;
    std::string path;
    // Guarded by requests_mutex_: the window thread has answered; the caller
    // has given up waiting.
    bool done = false;
    bool abandoned = false;
};

std::shared_ptr<Win32Bus> Win32Bus::create(std::shared_ptr<IDeviceHost> host,
                                           std::vector<ArbalestDeviceEntry> records,
                                           Options options) {
    auto bus = std::make_shared<Win32Bus>(Private{}, std::move(host), std::move(records),
                                          std::move(options));
    bus->attach_secondary_buses();
    return bus;
}

void Win32Bus::attach_secondary_buses() {
    // Options read once. The classic Bluetooth bus is always attached,
    // enabled by BluetoothClassic or BluetoothLowEnergy; the GATT bus joins
    // with BluetoothLowEnergy or BluetoothLeGatt.
    const bool classic = read_option(ConfigItem::BluetoothClassic);
    const bool low_energy = read_option(ConfigItem::BluetoothLowEnergy);
    const bool le_gatt = read_option(ConfigItem::BluetoothLeGatt);
    bluetooth_le_pairing_ = read_option(ConfigItem::BluetoothLePairing);
    const bool runtime = read_option(ConfigItem::WindowsRuntimeBluetooth);
    long_reports_ = read_option(ConfigItem::LongReports);
    auto self = shared_from_this();
    if (runtime && bluetooth_le_pairing_ && options_.make_runtime_bus) {
        try {
            runtime_bus_ = options_.make_runtime_bus(self, low_energy);
        } catch (const PortixException& e) {
            // Without the runtime the HID bus goes on as if it were not asked for.
            set_last_error_from_exception(e);
            report_unreported_error("Win32Bus::attach_secondary_buses");
        }
    }
    // The runtime Bluetooth LE bus takes the GATT bus's place.
    if (!runtime_bus_ && (low_energy || le_gatt) && options_.make_gatt_bus) {
        if (auto gatt = options_.make_gatt_bus(self)) {
            gatt_buses_.push_back(std::move(gatt));
        }
    }
    if (options_.make_classic_bus) {
        if (auto bluetooth = options_.make_classic_bus(self, classic || low_energy)) {
            bluetooth_buses_.push_back(std::move(bluetooth));
        }
    }
}

Win32Bus::Win32Bus(Private, std::shared_ptr<IDeviceHost> host,
                   std::vector<ArbalestDeviceEntry> records, Options options)
    : host_(host), records_(std::move(records)), options_(std::move(options)) {
    if (!options_.make_system) {
        options_.make_system = [] { return std::make_shared<Win32System>(); };
    }
    if (!options_.start_thread) {
        options_.start_thread = [](std::function<void()> run) {
            return std::thread(std::move(run));
        };
    }
    if (!options_.clock) {
        options_.clock = TimerClock::steady();
    }
    // A write buffer rests a minute before reuse; a late completion that
    // wrote into one is reported at most once a day.
    cooldown_state_ = std::make_shared<CooldownAllocatorSharedState>(
        [host = host_] { CooldownAllocatorReport::process().report(host, kOverwriteReportMs); },
        kCooldownUs, kRestingBlockLimit, options_.clock);
    if (host) {
        set_job_queue(host->job_queue());
    }
}

Win32Bus::~Win32Bus() {
    if (window_thread_.joinable() && window_thread_.get_id() == std::this_thread::get_id()) {
        end_on_window_thread();
    } else {
        if (HWND window = window_.load()) {
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        }
        if (window_thread_.joinable()) {
            window_thread_.join();
        }
    }
    if (runtime_bus_) {
        runtime_bus_->stop_watching();
        runtime_bus_.reset();
    }
}

bool Win32Bus::read_option(ConfigItem item) {
    auto host = host_.lock();
    if (!host) {
        set_last_error_code(ErrorCode::ShuttingDown);
        return false;
    }
    return host->config_value(item);
}

std::shared_ptr<IWin32System> Win32Bus::system() const {
    // Written once, before the window thread starts and before any caller
    // learns that the bus has started.
    return system_;
}

ErrorStatus Win32Bus::last_unreported_error(std::string* source) const {
    std::lock_guard lock(unreported_mutex_);
    if (source != nullptr) {
        *source = unreported_source_;
    }
    return unreported_;
}

void Win32Bus::report_unreported_error(const char* source) {
    // The device manager's error event does not exist yet: the failure is
    // kept for whoever asks.
    ErrorStatus status = last_error_status();
    if (status.code == ErrorCode::Success) {
        return;
    }
    std::lock_guard lock(unreported_mutex_);
    unreported_ = status;
    unreported_source_ = source;
}

std::vector<std::shared_ptr<IHardwareBus>> Win32Bus::bluetooth_buses() {
    return {bluetooth_buses_.begin(), bluetooth_buses_.end()};
}

std::vector<std::shared_ptr<IHardwareBus>> Win32Bus::ble_buses() {
    if (runtime_bus_) {
        return {runtime_bus_};
    }
    return {gatt_buses_.begin(), gatt_buses_.end()};
}

// ---- start ----

void Win32Bus::on_subscribe(IIHardwareBus::PlugUnplug*) {
    try {
        ensure_window_thread();
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
    }
}

void Win32Bus::ensure_window_thread(HWND* window, std::shared_ptr<IWin32System>* system) {
    std::lock_guard start(start_mutex_);
    if (!started_) {
        auto made = options_.make_system();
        GUID hid_class{};
        made->HidD_GetHidGuid(&hid_class);
        system_ = std::move(made);
        hid_class_ = hid_class;
        {
            std::lock_guard lock(ready_mutex_);
            ready_ = false;
            start_failed_ = false;
        }
        stopped_.store(false);
        try {
            window_thread_ = options_.start_thread([this] { window_thread_entry(); });
        } catch (const std::system_error& e) {
            throw PortixExceptionUnexpectedException("could not start the window thread",
                                                     static_cast<std::uint32_t>(e.code().value()));
        }
        ErrorStatus failure;
        bool failed = false;
        {
            std::unique_lock lock(ready_mutex_);
            ready_condition_.wait(lock, [&] { return ready_ || start_failed_; });
            failed = start_failed_;
            failure = start_failure_;
        }
        if (failed) {
            // The thread ended without a window: the next call tries again.
            window_thread_.join();
            window_.store(nullptr);
            std::rethrow_exception(make_exception_ptr_from_status(failure));
        }
        started_ = true;
    }
    if (window != nullptr) {
        *window = window_.load();
    }
    if (system != nullptr) {
        *system = system_;
    }
}

void Win32Bus::window_thread_entry() {
    try {
        window_thread();
        return;
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
    } catch (...) {
        set_last_error(ErrorCode::UnexpectedException, "Win32Bus::window_thread_static", 0);
    }
    const ErrorStatus failure = last_error_status();
    set_last_error(ErrorCode::UnexpectedException, "Win32Bus::window_thread_static", failure.sys);
    report_unreported_error("Win32Bus::window_thread_static");
    std::lock_guard lock(ready_mutex_);
    if (!ready_) {
        // Whoever waits for the window learns why there is none.
        start_failed_ = true;
        start_failure_ = failure;
        ready_condition_.notify_all();
    }
}

void Win32Bus::window_thread() {
    set_thread_name("hid enumerator");
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = static_window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClass;
    ::RegisterClassExW(&window_class); // an existing class is used as it is
    HWND window = system_->CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, kWindowClass, WS_POPUP,
                                           0, 0, 0, 0, nullptr, nullptr, instance, this);
    if (window == nullptr) {
        throw PortixExceptionFailedToCreateWindow("could not create window", ::GetLastError());
    }
    window_.store(window);
    ::ShowWindow(window, SW_HIDE);

    power_note_ = system_->RegisterSuspendResumeNotification(window, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (power_note_ == nullptr) {
        set_last_error(ErrorCode::FailedToRegisterSuspResumeNotification, nullptr,
                       system_->GetLastError());
        report_unreported_error("Win32Bus::window_thread");
    }
    Request hid;
    hid.interface_flag = true;
    hid.interface_class = hid_class_;
    register_interface_here(hid);
    if (hid.interface_note == nullptr) {
        report_unreported_error("Win32Bus::window_thread");
    }
    {
        std::lock_guard lock(ready_mutex_);
        ready_ = true;
        ready_condition_.notify_all();
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
        if (window_thread_orphaned) {
            return; // the bus is gone and has cleaned up
        }
    }
    if (window_thread_orphaned) {
        return;
    }
    window_thread_cleanup();
}

void Win32Bus::end_on_window_thread() {
    // The window thread let go of the last reference at the end of a message.
    // It cannot join itself: it cleans up now, while the bus still exists,
    // and its loop ends at the next turn without coming back to the bus.
    HWND window = window_.load();
    window_thread_cleanup();
    if (window != nullptr) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ::DestroyWindow(window);
    }
    ::PostQuitMessage(0);
    window_thread_orphaned = true;
    window_thread_.detach();
}

void Win32Bus::window_thread_cleanup() {
    for (HDEVNOTIFY note : std::set<HDEVNOTIFY>(interface_notes_)) {
        unregister_interface_here(note);
    }
    if (power_note_ != nullptr) {
        system_->UnregisterSuspendResumeNotification(power_note_);
        power_note_ = nullptr;
    }
    std::map<HDEVNOTIFY, HANDLE> watched;
    {
        std::lock_guard lock(watched_mutex_);
        watched = watched_;
    }
    for (const auto& [note, file] : watched) {
        unregister_handle_here(note, file);
    }
    window_.store(nullptr);
    stopped_.store(true);
}

// ---- window procedure ----

LRESULT Win32Bus::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        switch (message) {
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        case WM_POWERBROADCAST:
            if (wparam != PBT_APMSUSPEND && wparam != PBT_APMRESUMEAUTOMATIC) {
                break;
            }
            if (!stopped_.load()) {
                const bool suspending = wparam == PBT_APMSUSPEND;
                notify([suspending](PlugUnplug* s) { s->onPowerChange(suspending); },
                       "Win32Bus::PlugUnplug::onPowerChange");
                power_changes_.fetch_add(1);
            }
            return 0;
        case WM_DEVICECHANGE:
            if (!stopped_.load()) {
                const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lparam);
                if (!on_device_change(wparam, header)) {
                    return 0;
                }
                // Radio arrivals and the Bluetooth stack's events are theirs.
                for (const auto& bluetooth : bluetooth_buses_) {
                    bluetooth->on_device_change(static_cast<unsigned>(wparam), header);
                }
                // One GATT bus failing does not keep the message from the next.
                for (const auto& gatt : gatt_buses_) {
                    try {
                        gatt->on_device_change(static_cast<unsigned>(wparam),
                                               const_cast<DEV_BROADCAST_HDR*>(header));
                    } catch (...) {
                    }
                }
            }
            return 0;
        case WM_USER: {
            if (stopped_.load() || wparam != sizeof(Request)) {
                return 0;
            }
            std::shared_ptr<Request> request;
            {
                std::lock_guard lock(requests_mutex_);
                auto it = requests_.find(static_cast<std::uint64_t>(lparam));
                if (it != requests_.end()) {
                    request = it->second;
                }
            }
            if (request && request->size == sizeof(Request)) {
                carry_out(*request);
            }
            return 0;
        }
        default:
            break;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

bool Win32Bus::on_device_change(WPARAM event, const DEV_BROADCAST_HDR* header) {
    if (header == nullptr || header->dbch_size < sizeof(DEV_BROADCAST_HDR)) {
        return true;
    }
    const bool arrival = event == kArrival || event == kQueryRemoveFailed;
    const bool removal =
        event == kQueryRemove || event == kRemovePending || event == kRemoveComplete;
    if (!arrival && !removal) {
        return true;
    }
    if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
        header->dbch_size >= offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) {
        const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
        if (record->dbcc_classguid != hid_class_) {
            return true;
        }
        const std::string path = interface_name(header);
        if (path.empty()) {
            return true;
        }
        if (runtime_bus_) {
            DEVINST node = 0;
            try {
                node = device_node_of_path(path);
            } catch (const PortixException&) {
                node = 0; // a removed interface is no longer listed
            }
            if (left_to_bluetooth_le_bus(path, node)) {
                return false;
            }
        }
        publish_plug(path, arrival);
        return true;
    }
    if (removal && header->dbch_devicetype == DBT_DEVTYP_HANDLE &&
        header->dbch_size >= offsetof(DEV_BROADCAST_HANDLE, dbch_eventguid)) {
        const auto* record = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(header);
        // Only the handle this notification watches is closed, and only when
        // the record names that same handle: a device may hold further
        // handles (other collections) that must stay open.
        std::lock_guard lock(watched_mutex_);
        auto it = watched_.find(record->dbch_hdevnotify);
        if (record->dbch_hdevnotify != nullptr && it != watched_.end() &&
            it->second != INVALID_HANDLE_VALUE && it->second == record->dbch_handle) {
            close_watched(it->second);
            it->second = INVALID_HANDLE_VALUE;
        }
    }
    return true;
}

bool Win32Bus::left_to_bluetooth_le_bus(const std::string& path, DEVINST node) {
    if (!runtime_bus_ || node == 0 || classify_transport(node) != 3) {
        return false;
    }
    // The one product the HID bus keeps; a path too short for the marker
    // cannot carry it.
    char marker[16];
    std::snprintf(marker, sizeof(marker), "_pid&%04x_", product_table::kLowEnergyHidProductId);
    return path.find(marker) == std::string::npos;
}

std::shared_ptr<Win32Device> Win32Bus::make_device(const std::string& path, DEVINST node) {
    auto self = shared_from_this(); // std::bad_weak_ptr once the bus is no longer owned
    const int transport = node != 0 ? classify_transport(node) : 6;
    return std::make_shared<Win32Device>(self, system_, path, node, transport);
}

void Win32Bus::publish_plug(const std::string& path, bool plugged) {
    if (weak_from_this().expired()) {
        return;
    }
    DEVINST node = 0;
    try {
        node = device_node_of_path(path);
    } catch (const PortixException&) {
        node = 0; // a removed interface is no longer listed
    }
    std::shared_ptr<IHardwareDevice> device = make_device(path, node);
    if (plugged) {
        notify([device](PlugUnplug* s) { s->onPlug(device); }, "Win32Bus::PlugUnplug::onPlug");
    } else {
        notify([device](PlugUnplug* s) { s->onUnplug(device); }, "Win32Bus::PlugUnplug::onUnplug");
    }
}

// ---- requests ----

bool Win32Bus::send_request(const std::shared_ptr<Request>& request) {
    HWND window = window_.load();
    if (window == nullptr) {
        set_last_error_code(ErrorCode::ShuttingDown);
        return false;
    }
    std::uint64_t id = 0;
    {
        std::lock_guard lock(requests_mutex_);
        id = next_request_++;
        requests_[id] = request;
    }
    DWORD_PTR result = 0;
    const LRESULT delivered =
        ::SendMessageTimeoutW(window, WM_USER, sizeof(Request), static_cast<LPARAM>(id), SMTO_BLOCK,
                              options_.request_timeout_ms, &result);
    std::lock_guard lock(requests_mutex_);
    requests_.erase(id);
    if (request->done) {
        return true; // answered, even if the answer came as the wait ended
    }
    request->abandoned = true;
    return delivered != 0;
}

void Win32Bus::carry_out(Request& request) {
    if (request.handle_flag) {
        if (request.unregister_flag) {
            unregister_handle_here(request.handle_note, request.file);
        } else {
            register_handle_here(request);
        }
    }
    if (request.interface_flag) {
        if (request.unregister_flag) {
            unregister_interface_here(request.interface_note);
        } else {
            register_interface_here(request);
        }
    }
    if (request.presence_flag && !request.path.empty() &&
        request.path.size() <= kLongestPresencePath) {
        if (!is_path_present(request.path)) {
            publish_plug(request.path, false);
        }
    }
    std::lock_guard lock(requests_mutex_);
    request.done = !request.abandoned;
}

void Win32Bus::register_handle_here(Request& request) {
    DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = sizeof(filter);
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = request.file;
    HDEVNOTIFY note =
        system_->RegisterDeviceNotificationW(window_.load(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (note == nullptr) {
        const DWORD error = system_->GetLastError();
        set_last_error(ErrorCode::CannotOpenHandleToDevice, "RegisterDeviceNotification", error);
        std::lock_guard lock(requests_mutex_);
        request.error_code = ErrorCode::CannotOpenHandleToDevice;
        request.windows_error = error;
        return;
    }
    bool abandoned = false;
    {
        std::lock_guard lock(requests_mutex_);
        abandoned = request.abandoned;
        if (!abandoned) {
            std::lock_guard watched(watched_mutex_);
            watched_[note] = request.file;
            request.handle_note = note;
            request.done = true;
        }
    }
    if (abandoned) {
        // The caller gave up and closes its handle itself: watch nothing.
        system_->UnregisterDeviceNotification(note);
    }
}

void Win32Bus::close_watched(HANDLE file) {
    // Its reads and writes still pending end first, while the handle can
    // still name them: closing does not end them, and once it is closed they
    // can no longer be cancelled, so a write would hold its device's close up
    // for the whole write wait.
    system_->CancelIoEx(file, nullptr);
    system_->CloseHandle(file);
}

void Win32Bus::unregister_handle_here(HDEVNOTIFY notification, HANDLE file) {
    if (notification == nullptr || file == nullptr) {
        return;
    }
    std::lock_guard lock(watched_mutex_);
    auto it = watched_.find(notification);
    if (it == watched_.end()) {
        return;
    }
    if (it->second != INVALID_HANDLE_VALUE && it->second == file) {
        close_watched(it->second);
    }
    system_->UnregisterDeviceNotification(notification);
    watched_.erase(it);
}

void Win32Bus::register_interface_here(Request& request) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = request.interface_class;
    HDEVNOTIFY note = system_->RegisterDeviceNotificationW(window_.load(), &filter, 0);
    if (note == nullptr) {
        const DWORD error = system_->GetLastError();
        set_last_error(ErrorCode::FailedToRegisterDeviceNotification, nullptr, error);
        request.error_code = ErrorCode::FailedToRegisterDeviceNotification;
        request.windows_error = error;
        return;
    }
    interface_notes_.insert(note);
    request.interface_note = note;
}

void Win32Bus::unregister_interface_here(HDEVNOTIFY notification) {
    if (interface_notes_.erase(notification) != 0) {
        system_->UnregisterDeviceNotification(notification);
    }
}

HDEVNOTIFY Win32Bus::register_handle_notification(HANDLE file) {
    auto request = std::make_shared<Request>();
    request->handle_flag = true;
    request->file = file;
    if (!send_request(request)) {
        return nullptr;
    }
    if (request->handle_note == nullptr) {
        set_last_error(request->error_code != ErrorCode::Success
                           ? request->error_code
                           : ErrorCode::CannotOpenHandleToDevice,
                       "RegisterDeviceNotification", request->windows_error);
    }
    return request->handle_note;
}

void Win32Bus::unregister_handle_notification(HDEVNOTIFY notification, HANDLE file) {
    auto request = std::make_shared<Request>();
    request->handle_flag = true;
    request->unregister_flag = true;
    request->handle_note = notification;
    request->file = file;
    if (window_.load() != nullptr) {
        send_request(request);
    }
}

bool Win32Bus::has_handle_notification(HDEVNOTIFY notification, HANDLE file) {
    std::lock_guard lock(watched_mutex_);
    auto it = watched_.find(notification);
    return it != watched_.end() && it->second == file && file != INVALID_HANDLE_VALUE;
}

void Win32Bus::cancel_watched_io(HDEVNOTIFY notification, HANDLE file) {
    // Under the lock a removal takes to close the handle: it cannot be closed
    // between the check and the cancel.
    std::lock_guard lock(watched_mutex_);
    auto it = watched_.find(notification);
    if (it != watched_.end() && it->second == file && file != INVALID_HANDLE_VALUE) {
        system_->CancelIoEx(file, nullptr);
    }
}

DWORD Win32Bus::write_watched(HDEVNOTIFY notification, HANDLE file, const void* data, DWORD length,
                              LPOVERLAPPED overlapped) {
    // Under the lock a removal takes to cancel and close the handle: a write
    // started after its cancel would stay pending, one after its close would
    // go to whatever object the number names by then.
    std::lock_guard lock(watched_mutex_);
    auto it = watched_.find(notification);
    if (it == watched_.end() || it->second != file || file == INVALID_HANDLE_VALUE) {
        return ERROR_OPERATION_ABORTED;
    }
    if (system_->WriteFile(file, data, length, nullptr, overlapped)) {
        return ERROR_SUCCESS;
    }
    return system_->GetLastError();
}

HDEVNOTIFY Win32Bus::register_interface_notification(const GUID& interface_class) {
    auto request = std::make_shared<Request>();
    request->interface_flag = true;
    request->interface_class = interface_class;
    if (!send_request(request)) {
        return nullptr;
    }
    if (request->interface_note == nullptr) {
        set_last_error(request->error_code, nullptr, request->windows_error);
    }
    return request->interface_note;
}

void Win32Bus::unregister_interface_notification(HDEVNOTIFY notification) {
    auto request = std::make_shared<Request>();
    request->interface_flag = true;
    request->unregister_flag = true;
    request->interface_note = notification;
    if (window_.load() != nullptr) {
        send_request(request);
    }
}

void Win32Bus::request_presence_check(std::string path) {
    auto request = std::make_shared<Request>();
    request->presence_flag = true;
    request->path = std::move(path);
    send_request(request);
}

// ---- listing ----

std::vector<std::shared_ptr<IHardwareDevice>> Win32Bus::devices() {
    try {
        ensure_window_thread();
        auto found = enumerate_interfaces(true);
        set_last_error_code(ErrorCode::Success);
        return {found.begin(), found.end()};
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
    }
    return {};
}

bool Win32Bus::is_path_present(std::string path) {
    if (!system_) {
        return true;
    }
    try {
        for (const auto& device : enumerate_interfaces(false)) {
            if (device->id() == path) {
                return true;
            }
        }
        return false;
    } catch (const PortixException&) {
        return true;
    }
}

std::vector<std::shared_ptr<Win32Device>> Win32Bus::enumerate_interfaces(bool open_check) {
    IWin32System& sys = *system_;
    DeviceInfoSet set(sys, sys.SetupDiGetClassDevsW(&hid_class_, nullptr, nullptr,
                                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set.valid()) {
        throw PortixExceptionWin32PnPFailure("SetupDiGetClassDevs failed", sys.GetLastError());
    }
    std::vector<std::shared_ptr<Win32Device>> found;
    constexpr DWORD kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof(data);
        if (!sys.SetupDiEnumDeviceInterfaces(set.get(), nullptr, &hid_class_, index, &data)) {
            const DWORD error = sys.GetLastError();
            if (error == ERROR_NO_MORE_ITEMS) {
                break;
            }
            throw PortixExceptionWin32PnPFailure("SetupDiEnumDeviceInterfaces failed", error);
        }
        DWORD required = 0;
        if (!sys.SetupDiGetDeviceInterfaceDetailW(set.get(), &data, nullptr, 0, &required,
                                                  nullptr)) {
            const DWORD error = sys.GetLastError();
            if (error != ERROR_INSUFFICIENT_BUFFER) {
                throw PortixExceptionWin32PnPFailure("SetupDiGetDeviceInterfaceDetail probe failed",
                                                     error);
            }
        }
        // The size sizes the buffer the record is written into: it must hold
        // the record's header and at least an empty path, and stay within
        // what a path can need.
        if (required < kPathOffset + sizeof(wchar_t) || required > kLongestInterfaceDetail) {
            continue;
        }
        std::vector<std::uint64_t> storage(
            (required + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t) + 1);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof(info);
        if (!sys.SetupDiGetDeviceInterfaceDetailW(set.get(), &data, detail, required, nullptr,
                                                  &info)) {
            throw PortixExceptionWin32PnPFailure("SetupDiGetDeviceInterfaceDetail failed",
                                                 sys.GetLastError());
        }
        // The path ends within the buffer, whatever the system wrote.
        reinterpret_cast<wchar_t*>(storage.data())[required / sizeof(wchar_t)] = L'\0';
        const std::string path = wide_to_lower_utf8(detail->DevicePath);
        if (runtime_bus_ && left_to_bluetooth_le_bus(path, info.DevInst)) {
            continue;
        }
        auto device = make_device(path, info.DevInst);
        if (open_check) {
            if (!device->open()) {
                continue;
            }
            device->close();
        }
        found.push_back(std::move(device));
    }
    return found;
}

DEVINST Win32Bus::device_node_of_path(const std::string& path) {
    IWin32System& sys = *system_;
    DeviceInfoSet set(sys, sys.SetupDiGetClassDevsW(&hid_class_, nullptr, nullptr,
                                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set.valid()) {
        throw PortixExceptionWin32PnPFailure("SetupDiGetClassDevs failed", sys.GetLastError());
    }
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    auto wide = utf8_to_wide_buffer(path);
    if (!sys.SetupDiOpenDeviceInterfaceW(set.get(), wide.data(), 0, &data)) {
        throw PortixExceptionWin32PnPFailure("SetupDiOpenDeviceInterface failed",
                                             sys.GetLastError());
    }
    DWORD required = 0;
    sys.SetupDiGetDeviceInterfaceDetailW(set.get(), &data, nullptr, 0, &required, nullptr);
    constexpr DWORD kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    if (required < kPathOffset + sizeof(wchar_t) || required > kLongestInterfaceDetail) {
        return 0;
    }
    std::vector<std::uint64_t> storage(required / sizeof(std::uint64_t) + 2);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof(info);
    if (!sys.SetupDiGetDeviceInterfaceDetailW(set.get(), &data, detail, required, nullptr, &info)) {
        return 0;
    }
    return info.DevInst;
}

int Win32Bus::classify_transport(DEVINST node) {
    IWin32System& sys = *system_;
    DEVINST parent = 0;
    if (sys.CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) {
        return 6;
    }
    std::wstring enumerator;
    if (!read_string_property(sys, parent, platform::kDevicePropertyEnumeratorName, enumerator)) {
        return 6;
    }
    if (enumerator == L"BTHENUM") {
        return 2;
    }
    if (enumerator == L"BTHLEDEVICE") {
        return 3;
    }
    if (enumerator == L"USB" || enumerator == L"ROOT") {
        return 0;
    }
    if (enumerator != L"NORV_SIM") {
        return 6;
    }
    std::wstring instance_id;
    if (!read_string_property(sys, parent, platform::kDevicePropertyInstanceId, instance_id)) {
        return 0;
    }
    static const std::wregex kTransportMark(L"&TR_([A-Z]+)");
    std::wsmatch match;
    if (!std::regex_search(instance_id, match, kTransportMark)) {
        return 0;
    }
    const std::wstring kind = match[1].str();
    if (kind == L"BLE") {
        return 3;
    }
    if (kind == L"BTH") {
        return 2;
    }
    return 0;
}

} // namespace portix
