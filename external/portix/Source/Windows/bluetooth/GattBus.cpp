/*
 * Lists and watches the Bluetooth LE interfaces of the class GattDevice::kServiceUuid. On the
 * first subscription or listing, it borrows the Win32 bus's window and system-call layer and
 * registers that window for interface notifications. devices() walks the present interfaces
 * through SetupDi and keeps those a fresh GattDevice can open. on_device_change turns interface
 * arrival and removal messages into PlugUnplug events. system_ is shared under
 * registration_mutex_, and the bus must be owned by a shared_ptr, since every device is made with
 * shared_from_this.
 */
#include "Windows/bluetooth/GattBus.hpp"

#include "Windows/bluetooth/GattDevice.hpp"
#include "Windows/hid/DeviceInfoSet.hpp"
#include "Windows/hid/Win32Bus.hpp"
#include "Windows/hid/Win32Strings.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"

#include <cstddef>
#include <cwchar>

namespace portix {
namespace {

// A device path never comes near this; a larger detail size is a broken answer.
constexpr DWORD kLongestInterfaceDetail = 64 * 1024;

// The interface name of a device-interface record, read only within the
// size the record gives; empty when it holds no terminated name.
std::string interface_name(const DEV_BROADCAST_HDR& header) {
    constexpr std::size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    // The record must reach at least one wide character past the name's offset, or it holds no
    // name at all.
    if (header.dbch_size < kNameOffset + sizeof(wchar_t)) {
        return {};
    }
    const auto& record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W&>(header);
    // Example: a record 10 bytes past the offset gives 5 characters with a 2-byte wchar_t. The
    // name is read only if a terminator lies among them, so the conversion stays inside the
    // record.
    const std::size_t characters = (header.dbch_size - kNameOffset) / sizeof(wchar_t);
    if (std::wmemchr(record.dbcc_name, L'\0', characters) == nullptr) {
        return {};
    }
    return wide_to_lower_utf8(record.dbcc_name);
}

} // namespace

GattBus::GattBus(const std::shared_ptr<Win32Bus>& system_bus) : system_bus_(system_bus) {
    if (system_bus) {
        set_job_queue(system_bus->job_queue());
    }
}

// system_ is still null when registration never ran, so nothing is unregistered then.
GattBus::~GattBus() {
    if (interface_notification_ != static_cast<HDEVNOTIFY>(INVALID_HANDLE_VALUE) &&
        interface_notification_ != nullptr && system_) {
        system_->UnregisterDeviceNotification(interface_notification_);
    }
}

void GattBus::on_subscribe(IIHardwareBus::PlugUnplug*) {
    try {
        // A PortixException from registration becomes the last error rather than leaving the
        // subscription.
        ensure_registered();
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
    }
}

bool GattBus::ensure_registered() {
    // Under the lock, concurrent callers register only once. An exception thrown before
    // registered_ is set leaves it false, so the next call tries again.
    std::lock_guard lock(registration_mutex_);
    if (registered_) {
        return true;
    }
    auto system_bus = system_bus_.lock();
    if (!system_bus) {
        set_last_error_code(ErrorCode::ShuttingDown);
        return false;
    }
    // Fills window_ and system_ from the Win32 bus. Both are used just below.
    system_bus->ensure_window_thread(&window_, &system_);
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GattDevice::kServiceUuid;
    // A failed registration leaves the bus without messages; it is not retried.
    interface_notification_ =
        system_->RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    registered_ = true;
    return true;
}

std::vector<std::string> GattBus::interface_paths() {
    // system_ is copied under the lock and used without it. Before registration it is null, and
    // the list is empty.
    std::shared_ptr<IWin32System> system;
    {
        std::lock_guard lock(registration_mutex_);
        system = system_;
    }
    std::vector<std::string> paths;
    if (!system) {
        return paths;
    }
    DeviceInfoSet set(*system,
                      system->SetupDiGetClassDevsW(&GattDevice::kServiceUuid, nullptr, nullptr,
                                                   DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set.valid()) {
        return paths;
    }
    constexpr std::size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof(data);
        if (!system->SetupDiEnumDeviceInterfaces(set.get(), nullptr, &GattDevice::kServiceUuid,
                                                 index, &data)) {
            break;
        }
        DWORD size = 0;
        // The first call only asks for the size of the detail record.
        system->SetupDiGetDeviceInterfaceDetailW(set.get(), &data, nullptr, 0, &size, nullptr);
        // The size sizes the buffer: one too small for the record's own
        // fields, or beyond any path, is not believed.
        if (size < kPathOffset + sizeof(wchar_t) || size > kLongestInterfaceDetail) {
            continue;
        }
        // Example: a size of 200 bytes gives 101 wide characters, 202 bytes. Since only 200 are
        // offered to the call, the last element always stays a terminator.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // cbSize is the fixed record size, not the buffer size, as SetupDi expects.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!system->SetupDiGetDeviceInterfaceDetailW(set.get(), &data, detail, size, nullptr,
                                                      nullptr)) {
            continue;
        }
        buffer.back() = L'\0';
        paths.push_back(wide_to_lower_utf8(detail->DevicePath));
    }
    return paths;
}

std::shared_ptr<GattDevice> GattBus::make_device(const std::string& path) {
    std::shared_ptr<IWin32System> system;
    {
        std::lock_guard lock(registration_mutex_);
        system = system_;
    }
    // std::bad_weak_ptr once the bus is no longer owned.
    return std::make_shared<GattDevice>(shared_from_this(), system_bus_, std::move(system), path);
}

std::vector<std::shared_ptr<IHardwareDevice>> GattBus::devices() {
    std::vector<std::shared_ptr<IHardwareDevice>> found;
    try {
        ensure_registered();
        for (const auto& path : interface_paths()) {
            auto device = make_device(path);
            // Each candidate is opened once to prove it usable, then closed again. Only those that
            // open are listed.
            if (device->open()) {
                device->close();
                found.push_back(device);
            }
        }
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
        return {};
    }
    // An empty result ends with Success, replacing any error a failed open left.
    if (found.empty()) {
        set_last_error_code(ErrorCode::Success);
    }
    return found;
}

void GattBus::on_device_change(unsigned event, void* data) {
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(data);
    if (header == nullptr || header->dbch_size < sizeof(DEV_BROADCAST_HDR)) {
        return;
    }
    // A failed query-remove means the interface stays, so it is raised as an arrival.
    const bool arrival = event == DBT_DEVICEARRIVAL || event == DBT_DEVICEQUERYREMOVEFAILED;
    const bool removal = event == DBT_DEVICEQUERYREMOVE || event == DBT_DEVICEREMOVEPENDING ||
                         event == DBT_DEVICEREMOVECOMPLETE;
    if (!arrival && !removal) {
        return;
    }
    // The record must be large enough to hold dbcc_classguid before it is read.
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) {
        return;
    }
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    if (record->dbcc_classguid != GattDevice::kServiceUuid) {
        return;
    }
    // make_device needs shared_from_this. A bus no longer owned drops the message instead of
    // throwing.
    auto self = weak_from_this().lock();
    if (!self) {
        return;
    }
    const std::string path = interface_name(*header);
    if (path.empty()) {
        return;
    }
    // A new, unopened device is made for each message from the interface's lower-case path.
    std::shared_ptr<IHardwareDevice> device = make_device(path);
    if (arrival) {
        notify([device](PlugUnplug* s) { s->onPlug(device); }, "GattBus::PlugUnplug::onPlug");
    } else {
        notify([device](PlugUnplug* s) { s->onUnplug(device); }, "GattBus::PlugUnplug::onUnplug");
    }
}

void GattBus::announce_unplug(const std::string& path) {
    // The same ownership check keeps make_device from throwing.
    if (weak_from_this().expired()) {
        return;
    }
    std::shared_ptr<IHardwareDevice> device = make_device(path);
    notify([device](PlugUnplug* s) { s->onUnplug(device); }, "GattBus::PlugUnplug::onUnplug");
}

bool GattBus::still_present(const std::string& path) {
    // This lists, and so opens, every present interface. A listing that fails gives an empty list,
    // which also ends in the unplug below.
    for (const auto& device : devices()) {
        if (device->id() == path) {
            return true;
        }
    }
    announce_unplug(path);
    return false;
}

} // namespace portix
