/*
 * Carries VXP frames between the device core and one Bluetooth LE device through the Win32 GATT
 * functions. open() opens the interface path and, on the first open only, finds the selected
 * characteristics and their client-configuration descriptors. It then registers the handle with
 * the HID bus and, when a reader has subscribed, registers for value-change events. Writes turn a
 * frame into a characteristic value. Value-change events come back through the process-wide
 * GattEventTargets table and are reframed as 20-byte input reports. One mutex guards the handle,
 * the registrations and the discovery results, while the stack's thread reads only atomics.
 */
#include "Windows/bluetooth/GattDevice.hpp"

#include "Windows/bluetooth/GattBus.hpp"
#include "Windows/bluetooth/GattEventTargets.hpp"
#include "Windows/hid/Win32Bus.hpp"
#include "Windows/hid/Win32Strings.hpp"
#include "core/LastError.hpp"
#include "core/make_ready_future.hpp"
#include "device/interfaces/IDeviceHost.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

namespace portix {
namespace {

// How much discovery asks the stack for.
constexpr USHORT kMaxServices = 30;
constexpr USHORT kMaxCharacteristics = 30;
constexpr USHORT kMaxDescriptors = 30;
constexpr ULONG kDescriptorValueBytes = 500;
constexpr Byte kShortReportId = 0x10;
constexpr Byte kLongReportId = 0x11;
constexpr Byte kDirectIndex = 0xFF;
// The report ids' boundary: a frame of more than 7 bytes is a long one.
constexpr ULONG kShortFrameData = 7;

// True only for a 128-bit UUID equal to `wanted`; a short UUID never matches, whatever its value.
bool is_long_uuid(const platform::BTH_LE_UUID& uuid, const GUID& wanted) {
    return !uuid.IsShortUuid && uuid.Value.LongUuid == wanted;
}

} // namespace

const GUID GattDevice::kServiceUuid = {
    0x00010000, 0x0000, 0x1000, {0x80, 0x00, 0x01, 0x1F, 0x20, 0x00, 0x2E, 0x4B}};
const GUID GattDevice::kVxpCharacteristicUuid = {
    0x00010001, 0x0000, 0x1000, {0x80, 0x00, 0x01, 0x1F, 0x20, 0x00, 0x2E, 0x4B}};

GattDevice::GattDevice(const std::shared_ptr<GattBus>& bus, std::weak_ptr<Win32Bus> system_bus,
                       std::shared_ptr<IWin32System> system, std::string path)
    : bus_(bus), system_bus_(std::move(system_bus)), system_(std::move(system)),
      path_(std::move(path)) {
    if (bus) {
        set_job_queue(bus->job_queue());
    }
    // The option is read once here: without the HID bus or its host the flag stays false and
    // writes go ahead.
    if (auto win32 = system_bus_.lock()) {
        if (auto host = win32->device_host().lock()) {
            writes_abandoned_ = host->config_value(ConfigItem::GattTransportDisabled);
        }
    }
}

GattDevice::~GattDevice() {
    // Set before taking the lock, so an open() that races with destruction gives up at its first
    // check.
    destroying_.store(true);
    std::lock_guard lock(state_mutex_);
    // The number is removed first, so any event still in flight finds nothing instead of this
    // half-destroyed device.
    if (event_target_ != 0) {
        GattEventTargets::process().remove(event_target_);
    }
    close_locked();
}

std::weak_ptr<IHardwareBus> GattDevice::bus() {
    return bus_;
}

// Stays 0 unless discovery found a product id in the path.
std::uint16_t GattDevice::product_id() {
    return product_id_.load();
}

future<std::string> GattDevice::name_async() {
    return make_ready_future(std::string());
}

// ---- open and discovery ----

bool GattDevice::open() {
    if (destroying_.load()) {
        return false;
    }
    std::lock_guard lock(state_mutex_);
    // Opening an open device is a success with no further work.
    if (is_open_) {
        return true;
    }
    if (path_.empty()) {
        set_last_error_code(ErrorCode::DevicePathEmpty);
        return false;
    }
    auto wide = utf8_to_wide_buffer(path_);
    handle_ = system_->CreateFileW(wide.data(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OVERLAPPED, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        set_last_error(ErrorCode::FailedToOpenDevice, "CreateFile failed", system_->GetLastError());
        return false;
    }
    // Marked open before discovery, so a failure below goes through close_locked, which closes the
    // handle.
    is_open_ = true;
    // Discovery results survive close, so a reopen skips discover_locked and keeps the parsed
    // product id.
    if (!discovered_) {
        if (!discover_locked()) {
            // The status is saved before close_locked and set again after it, so the caller sees
            // the discovery error and not whatever closing leaves.
            const ErrorStatus failure = last_error_status();
            close_locked();
            failure.set_last_error();
            return false;
        }
        parse_product_id_locked();
        discovered_ = true;
    }
    auto win32 = system_bus_.lock();
    if (!win32) {
        close_locked();
        set_last_error_code(ErrorCode::ShuttingDown);
        return false;
    }
    // Once the HID bus watches this handle, closing goes through that bus instead of CloseHandle.
    handle_notification_ = win32->register_handle_notification(handle_);
    if (handle_notification_ == nullptr) {
        const ErrorStatus failure = last_error_status();
        close_locked();
        failure.set_last_error();
        return false;
    }
    // Events are registered here only for readers who subscribed while the device was closed;
    // on_subscribe covers the others.
    if (read_subscribed_ && !register_value_events_locked()) {
        const ErrorStatus failure = last_error_status();
        close_locked();
        failure.set_last_error();
        return false;
    }
    return true;
}

bool GattDevice::discover_locked() {
    // Cleared first so a repeated discovery keeps nothing from an earlier attempt.
    descriptors_.clear();
    characteristics_.clear();
    std::vector<platform::BTH_LE_GATT_SERVICE> services(kMaxServices);
    USHORT service_count = 0;
    if (FAILED(system_->BluetoothGATTGetServices(handle_, kMaxServices, services.data(),
                                                 &service_count,
                                                 platform::BLUETOOTH_GATT_FLAG_NONE))) {
        // A failed service listing counts as no services, which ends in the Failure below.
        service_count = 0;
    }
    // Counts from the stack index our arrays: never beyond what was asked for.
    service_count = std::min(service_count, kMaxServices);
    for (USHORT s = 0; s < service_count; ++s) {
        std::vector<platform::BTH_LE_GATT_CHARACTERISTIC> found(kMaxCharacteristics);
        USHORT found_count = 0;
        // A failed characteristic listing skips only that service.
        if (FAILED(system_->BluetoothGATTGetCharacteristics(
                handle_, &services[s], kMaxCharacteristics, found.data(), &found_count,
                platform::BLUETOOTH_GATT_FLAG_NONE))) {
            continue;
        }
        found_count = std::min(found_count, kMaxCharacteristics);
        for (USHORT c = 0; c < found_count; ++c) {
            auto& characteristic = found[c];
            // A characteristic with the service's own UUID carries whole frames; one such anywhere
            // switches the whole device to that framing.
            const bool full_frame = is_long_uuid(characteristic.CharacteristicUuid, kServiceUuid);
            const bool selected = full_frame || is_long_uuid(characteristic.CharacteristicUuid,
                                                             kVxpCharacteristicUuid);
            if (full_frame) {
                carries_index_byte_.store(true);
            }
            if (selected) {
                characteristics_.push_back(characteristic);
            }
            // Descriptors are read for every characteristic, but only the client-configuration
            // descriptors of selected ones are kept.
            std::vector<platform::BTH_LE_GATT_DESCRIPTOR> descriptors(kMaxDescriptors);
            USHORT descriptor_count = 0;
            if (FAILED(system_->BluetoothGATTGetDescriptors(
                    handle_, &characteristic, kMaxDescriptors, descriptors.data(),
                    &descriptor_count, platform::BLUETOOTH_GATT_FLAG_NONE))) {
                descriptor_count = 0;
            }
            descriptor_count = std::min(descriptor_count, kMaxDescriptors);
            for (USHORT d = 0; d < descriptor_count; ++d) {
                // Aligned for the record that the stack writes into it.
                std::vector<ULONGLONG> storage(kDescriptorValueBytes / sizeof(ULONGLONG) + 1);
                auto* value =
                    reinterpret_cast<platform::BTH_LE_GATT_DESCRIPTOR_VALUE*>(storage.data());
                USHORT required = 0;
                if (SUCCEEDED(system_->BluetoothGATTGetDescriptorValue(
                        handle_, &descriptors[d], kDescriptorValueBytes, value, &required,
                        platform::BLUETOOTH_GATT_FLAG_NONE)) &&
                    value->DescriptorType == platform::ClientCharacteristicConfiguration &&
                    selected) {
                    descriptors_.push_back(descriptors[d]);
                }
            }
        }
    }
    // The device is usable only with at least one selected characteristic and one of their
    // configuration descriptors.
    if (descriptors_.empty() || characteristics_.empty()) {
        set_last_error_code(ErrorCode::Failure);
        return false;
    }
    return true;
}

void GattDevice::parse_product_id_locked() {
    static constexpr char kMarker[] = "}_dev_vid&02";
    const std::size_t at = path_.find(kMarker);
    // The bound needs at least 26 characters from the marker on; otherwise product_id keeps its
    // value.
    if (at == std::string::npos || at + 25 >= path_.size()) {
        return;
    }
    // The four digits after "_pid&"; leading hexadecimal digits count.
    unsigned value = 0;
    // Offsets 21 to 24 past the marker. Example: "1A2B" gives 0x1A2B = 6699, and "12G4" stops at G
    // and gives 0x12 = 18.
    for (std::size_t i = at + 21; i < at + 25; ++i) {
        const auto c = static_cast<unsigned char>(path_[i]);
        if (!std::isxdigit(c)) {
            break;
        }
        value = value * 16 +
                static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    product_id_.store(static_cast<std::uint16_t>(value));
}

// ---- value-change events ----

void GattDevice::on_subscribe(IIHardwareDevice::Read*) {
    std::lock_guard lock(state_mutex_);
    // Remembered so that open() registers events for a reader who subscribed while the device was
    // closed.
    read_subscribed_ = true;
    if (is_open_) {
        register_value_events_locked();
    }
}

void GattDevice::on_unsubscribe(IIHardwareDevice::Read*) {
    // Only the flag is cleared, so the next open skips registration; events already registered
    // stay until close.
    if (Producer<IIHardwareDevice::Read>::subscriber_count() == 0) {
        std::lock_guard lock(state_mutex_);
        read_subscribed_ = false;
    }
}

bool GattDevice::register_value_events_locked() {
    // Repeated subscriptions register only once.
    if (events_registered_) {
        return true;
    }
    // A failure part way keeps the handles it already got, and this call releases them before
    // starting again.
    unregister_value_events_locked();
    events_registered_ = true;
    if (event_target_ == 0) {
        // The number is taken once per device and reused across reopens; only the destructor
        // removes it.
        event_target_ = GattEventTargets::process().add(weak_from_this());
    }
    for (const auto& characteristic : characteristics_) {
        // Each selected characteristic gets its own registration. The first failure ends the loop
        // and returns false.
        platform::BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION registration{};
        registration.NumCharacteristics = 1;
        registration.Characteristics[0] = characteristic;
        platform::BLUETOOTH_GATT_EVENT_HANDLE event_handle = nullptr;
        if (FAILED(system_->BluetoothGATTRegisterEvent(
                handle_, platform::CharacteristicValueChangedEvent, &registration,
                &GattDevice::on_value_changed, reinterpret_cast<PVOID>(event_target_),
                &event_handle, platform::BLUETOOTH_GATT_FLAG_NONE))) {
            events_registered_ = false;
            break;
        }
        event_handles_.push_back(event_handle);
    }
    return events_registered_;
}

void GattDevice::unregister_value_events_locked() {
    for (auto event_handle : event_handles_) {
        system_->BluetoothGATTUnregisterEvent(event_handle, platform::BLUETOOTH_GATT_FLAG_NONE);
    }
    event_handles_.clear();
    events_registered_ = false;
}

void CALLBACK GattDevice::on_value_changed(platform::BTH_LE_GATT_EVENT_TYPE type, PVOID event,
                                           PVOID context) {
    // Other event types and null events are ignored.
    if (type != platform::CharacteristicValueChangedEvent || event == nullptr) {
        return;
    }
    // The device is held while its report goes out; a late event finds none.
    auto device = GattEventTargets::process().find(reinterpret_cast<std::uintptr_t>(context));
    if (!device) {
        return;
    }
    device->value_changed(*static_cast<platform::BLUETOOTH_GATT_VALUE_CHANGED_EVENT*>(event));
    // A count of 1 means this callback now owns the device's last reference.
    if (device.use_count() == 1) {
        // Not destroyed here: that would unregister the events from within
        // the stack's own callback. The device's queue lets it go.
        auto queue = device->job_queue();
        if (queue.valid()) {
            queue.async([device = std::move(device)] {}, "GattDevice release").ignore();
        }
    }
}

void GattDevice::value_changed(const platform::BLUETOOTH_GATT_VALUE_CHANGED_EVENT& event) {
    const auto* value = event.CharacteristicValue;
    if (value == nullptr) {
        return;
    }
    // The value's DataSize is believed only within the size the stack gives
    // for the value record.
    const ULONG data_size = value->DataSize;
    // Example: a DataSize of 40 in a 24-byte value record is dropped.
    if (data_size > event.CharacteristicValueDataSize) {
        return;
    }
    std::vector<Byte> report;
    report.reserve(kReportLength);
    // Seven data bytes take the short id 0x10; eight or more take the long id 0x11.
    report.push_back(data_size > kShortFrameData ? kLongReportId : kShortReportId);
    if (!carries_index_byte_.load()) {
        // When the data lacks the index byte, the fixed index fills its place so both framings
        // line up.
        report.push_back(kDirectIndex);
    }
    // length counts the header and all of the data, before any truncation. Example: 5 bytes
    // without the index byte give the report id, 0xFF and the 5 bytes, so length is 7, and the
    // report is zero-padded to 20.
    const auto length = static_cast<unsigned>(report.size() + data_size);
    // Only what fits in the report is copied.
    const std::size_t copied = std::min<std::size_t>(data_size, kReportLength - report.size());
    report.insert(report.end(), value->Data, value->Data + copied);
    report.resize(kReportLength, 0);
    Producer<IIHardwareDevice::Read>::notify(
        [report, length](IIHardwareDevice::Read* s) {
            s->onRead(report, 0, length, DeviceInterface::Primary);
        },
        "GattDevice::Read::onRead");
}

// ---- close ----

void GattDevice::close() {
    std::lock_guard lock(state_mutex_);
    close_locked();
}

void GattDevice::close_locked() {
    // Cleared so that the first write after a reopen writes the configuration descriptors again.
    notifications_configured_ = false;
    unregister_value_events_locked();
    if (handle_notification_ != nullptr) {
        // Unregistering closes the handle; without the HID bus it stays as it is.
        if (auto win32 = system_bus_.lock()) {
            win32->unregister_handle_notification(handle_notification_, handle_);
        }
    } else if (handle_ != INVALID_HANDLE_VALUE) {
        system_->CloseHandle(handle_);
    }
    // Reset whichever path closed the handle, so a later close_locked closes nothing a second
    // time.
    handle_ = INVALID_HANDLE_VALUE;
    handle_notification_ = nullptr;
    is_open_ = false;
}

// ---- writes ----

future<void> GattDevice::fail_write(bool announce) {
    // When announce is false, the failure reaches only the returned future and onWrite subscribers
    // hear nothing.
    if (announce) {
        const ErrorStatus status = last_error_status();
        Producer<IIHardwareDevice::Write>::notify(
            [status](IIHardwareDevice::Write* s) { s->onWrite({}, status.code, status.sys); },
            "GattDevice::Write::onWrite");
    }
    return make_exceptional_future<void>(last_error_exception_ptr());
}

bool GattDevice::configure_notifications_locked() {
    if (notifications_configured_) {
        return true;
    }
    for (auto& descriptor : descriptors_) {
        platform::BTH_LE_GATT_DESCRIPTOR_VALUE value{};
        value.DescriptorType = platform::ClientCharacteristicConfiguration;
        value.DescriptorUuid = descriptor.DescriptorUuid;
        // When writes are abandoned, the descriptors are written with notifications off.
        value.ClientCharacteristicConfiguration.IsSubscribeToNotification =
            writes_abandoned_ ? FALSE : TRUE;
        value.ClientCharacteristicConfiguration.IsSubscribeToIndication = FALSE;
        const HRESULT result = system_->BluetoothGATTSetDescriptorValue(
            handle_, &descriptor, &value, platform::BLUETOOTH_GATT_FLAG_NONE);
        // Stops at the first failing descriptor. The flag stays false, so the next write retries
        // every descriptor.
        if (FAILED(result)) {
            set_last_error(ErrorCode::Failure, "BluetoothGATTSetDescriptorValue failed",
                           static_cast<std::uint32_t>(result));
            return false;
        }
    }
    notifications_configured_ = true;
    return true;
}

bool GattDevice::ready_to_write_locked(const std::vector<Byte>& report, bool blocking,
                                       bool& announce) {
    // True unless the configuration fails or writes are abandoned.
    announce = true;
    if (handle_ == INVALID_HANDLE_VALUE) {
        set_last_error_code(ErrorCode::InvalidDeviceHandle);
        return false;
    }
    // A handle registered with the HID bus is used only while that bus still holds its record.
    if (handle_notification_ != nullptr) {
        auto win32 = system_bus_.lock();
        if (!win32 || !win32->has_handle_notification(handle_notification_, handle_)) {
            set_last_error_code(ErrorCode::FileHandleClosed);
            return false;
        }
    }
    if (characteristics_.empty()) {
        set_last_error_code(ErrorCode::InvalidDeviceHandle);
        return false;
    }
    // This runs before the abandoned check, so an abandoned device still has notifications
    // switched off in its descriptors.
    if (!configure_notifications_locked()) {
        announce = false;
        return false;
    }
    if (writes_abandoned_) {
        set_last_error_code(ErrorCode::Abandoned);
        announce = false;
        return false;
    }
    // The report needs at least a report id and one more byte, and at most the 20-byte report
    // length.
    if (report.size() < 2) {
        set_last_error_code(ErrorCode::WriteTooShort);
        return false;
    }
    if (report.size() > kReportLength) {
        set_last_error_code(ErrorCode::WriteExceedsCollectionSize);
        return false;
    }
    // Blocking writes are refused unless value-change events are registered.
    if (blocking && !events_registered_) {
        set_last_error_code(ErrorCode::CannotPerformWriteWithoutReadThreadRunning);
        return false;
    }
    return true;
}

future<void> GattDevice::write_async(std::vector<Byte> report, bool blocking, DeviceInterface) {
    // Reopens a closed device; an open one passes straight through.
    if (!open()) {
        return fail_write(true);
    }
    std::unique_lock lock(state_mutex_);
    bool announce = true;
    if (!ready_to_write_locked(report, blocking, announce)) {
        lock.unlock();
        return fail_write(announce);
    }
    const bool full_frame = carries_index_byte_.load();
    std::vector<Byte> payload;
    // Example: an 8-byte frame is padded to 20, and bytes 1 to 19 go out, 19 bytes in all.
    if (full_frame) {
        // The whole frame but its report id: the device index stays.
        report.resize(kReportLength, 0);
        payload.assign(report.begin() + 1, report.end());
    } else {
        // The id and index bytes are dropped and trailing zeros trimmed, keeping at least one
        // byte. Example: 10 FF 05 00 00 sends only 05.
        payload.assign(report.begin() + 2, report.end());
        while (payload.size() > 1 && payload.back() == 0) {
            payload.pop_back();
        }
    }
    constexpr std::size_t kDataOffset = offsetof(platform::BTH_LE_GATT_CHARACTERISTIC_VALUE, Data);
    // One word beyond the offset plus the payload rounds the size up, and ULONGLONG storage keeps
    // the record aligned.
    std::vector<ULONGLONG> storage((kDataOffset + payload.size()) / sizeof(ULONGLONG) + 1);
    auto* value = reinterpret_cast<platform::BTH_LE_GATT_CHARACTERISTIC_VALUE*>(storage.data());
    value->DataSize = static_cast<ULONG>(payload.size());
    if (!payload.empty()) {
        std::memcpy(value->Data, payload.data(), payload.size());
    }
    // Every write goes to the last selected characteristic. Whole frames are written with a
    // response, and the others without one.
    const HRESULT result = system_->BluetoothGATTSetCharacteristicValue(
        handle_, &characteristics_.back(), value, 0,
        full_frame ? platform::BLUETOOTH_GATT_FLAG_NONE
                   : platform::BLUETOOTH_GATT_FLAG_WRITE_WITHOUT_RESPONSE);
    lock.unlock();
    ErrorStatus status;
    if (FAILED(result)) {
        set_last_error(ErrorCode::WriteError, "BluetoothGATTSetCharacteristicValue failed",
                       static_cast<std::uint32_t>(result));
        status = last_error_status();
    }
    // Subscribers get the report as it stands (padded to 20 bytes for whole frames) with Success,
    // or with the write error.
    Producer<IIHardwareDevice::Write>::notify(
        [report, status](IIHardwareDevice::Write* s) {
            s->onWrite(report, status.code, status.sys);
        },
        "GattDevice::Write::onWrite");
    // status keeps its default unless the write failed, and only that failure makes the future
    // exceptional.
    if (status.code != ErrorCode::Success) {
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    return make_ready_future();
}

bool GattDevice::is_present() {
    {
        std::lock_guard lock(state_mutex_);
        // Cleared so that a write after a presence check writes the configuration descriptors
        // again.
        notifications_configured_ = false;
    }
    if (auto bus = bus_.lock()) {
        return bus->still_present(path_);
    }
    // Without the bus the device counts as present.
    return true;
}

} // namespace portix
