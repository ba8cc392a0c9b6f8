/*
 * Simulates the Windows Bluetooth LE GATT functions over a scripted list of devices, each with a
 * path, services, characteristics and an optional simulated peer. Code under test opens a path to
 * get a HANDLE, then walks services, characteristics and descriptors whose attribute handles are
 * computed from their list positions, subscribes through the configuration descriptor and
 * registers value-changed callbacks. Characteristic writes are recorded and, when a peer is
 * scripted, passed to it as a padded frame. Its replies and test-injected notifications are queued
 * to the matching registrations and run one at a time on a private stack thread without holding
 * state_mutex_. All other state is guarded by state_mutex_, and each lookup of an unknown handle
 * or attribute adds to an unknown-query count.
 */
#include "tests/winsim/FakeGattApi.hpp"

#include "Windows/bluetooth/GattDevice.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <cwctype>

namespace ffbtest::windows {
namespace {

constexpr USHORT kConfigurationUuid = 0x2902;
constexpr USHORT kUserDescriptionUuid = 0x2901;
// The value bytes start this far into the value record, so the record size is this offset plus the
// data length.
constexpr std::size_t kDataOffset = offsetof(platform::BTH_LE_GATT_CHARACTERISTIC_VALUE, Data);
// Every frame handed to a peer is padded with zeros or cut to exactly this many bytes.
constexpr std::size_t kFrameLength = 20;

// Device paths are matched without regard to case, so both sides of each comparison go through
// here.
std::wstring lower(std::wstring text) {
    for (auto& c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

platform::BTH_LE_UUID long_uuid(const GUID& guid) {
    platform::BTH_LE_UUID uuid{};
    uuid.IsShortUuid = FALSE;
    uuid.Value.LongUuid = guid;
    return uuid;
}

platform::BTH_LE_UUID short_uuid(USHORT value) {
    platform::BTH_LE_UUID uuid{};
    uuid.IsShortUuid = TRUE;
    uuid.Value.ShortUuid = value;
    return uuid;
}

} // namespace

// The value record a callback reads: on the heap, or at the very end of a
// readable page followed by one without access.
struct FakeGattApi::ValueRecord {
    // The record is laid out as the real value struct, with DataSize set to claimed_size, which
    // notify_lying lets differ from the bytes actually present. The event always reports the real
    // size.
    ValueRecord(const Bytes& data, ULONG claimed_size, bool guarded) {
        const std::size_t size = kDataOffset + data.size();
        std::byte* at = nullptr;
        if (guarded) {
            SYSTEM_INFO info{};
            ::GetSystemInfo(&info);
            page = info.dwPageSize;
            // Two pages are committed and the second is made inaccessible, so any read past the
            // value's last byte faults at once.
            pages = static_cast<std::byte*>(
                ::VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
            DWORD old = 0;
            ::VirtualProtect(pages + page, page, PAGE_NOACCESS, &old);
            // Places the record so its final byte is the last readable byte of the first page.
            at = pages + page - size;
        } else {
            // Stored as 8-byte units so the record is aligned, with one spare unit; for example a
            // record of 24 bytes gets 4 units, or 32 bytes.
            storage.resize(size / sizeof(ULONGLONG) + 1);
            at = reinterpret_cast<std::byte*>(storage.data());
        }
        auto* value = reinterpret_cast<platform::BTH_LE_GATT_CHARACTERISTIC_VALUE*>(at);
        value->DataSize = claimed_size;
        if (!data.empty()) {
            std::memcpy(at + kDataOffset, data.data(), data.size());
        }
        event.CharacteristicValueDataSize = size;
        event.CharacteristicValue = value;
    }
    ValueRecord(const ValueRecord&) = delete;
    ValueRecord& operator=(const ValueRecord&) = delete;
    ~ValueRecord() {
        if (pages != nullptr) {
            ::VirtualFree(pages, 0, MEM_RELEASE);
        }
    }

    std::vector<ULONGLONG> storage;
    std::byte* pages = nullptr;
    std::size_t page = 0;
    platform::BLUETOOTH_GATT_VALUE_CHANGED_EVENT event{};
};

// Builds a device with a battery service and the portix service. The battery characteristic has a
// short UUID, so last_vxp never selects it.
FakeGattApi::Script FakeGattApi::vxp_device(std::shared_ptr<SimulatedVxpDevice> peer,
                                            bool full_frame) {
    Characteristic battery;
    battery.short_uuid = true;
    battery.short_value = 0x2A19;
    Service battery_service;
    battery_service.uuid = {0x0000180F, 0x0000, 0x1000, {0x80, 0, 0, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};
    battery_service.characteristics = {battery};
    Characteristic vxp;
    // In full-frame mode the characteristic reuses the service UUID; SetCharacteristicValue checks
    // for exactly that UUID to choose how to frame writes.
    vxp.uuid =
        full_frame ? portix::GattDevice::kServiceUuid : portix::GattDevice::kVxpCharacteristicUuid;
    Service service;
    service.uuid = portix::GattDevice::kServiceUuid;
    service.characteristics = {vxp};
    return {{battery_service, service}, std::move(peer)};
}

// The thread starts at construction and serves the event queue until destruction.
FakeGattApi::FakeGattApi() : thread_([this] { stack_thread(); }) {}

FakeGattApi::~FakeGattApi() {
    {
        std::lock_guard lock(state_mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // A callback running on the stack thread may destroy this object. The thread cannot join
    // itself, so it is detached, and the flag tells stack_thread to return without touching
    // members that are about to be freed.
    if (thread_.get_id() == std::this_thread::get_id()) {
        *destroyed_on_stack_ = true;
        thread_.detach();
    } else {
        thread_.join();
    }
    // Handles that were never closed are released here.
    for (const auto& [handle, device] : handles_) {
        (void)device;
        ::CloseHandle(handle);
    }
}

// ---- script ----

void FakeGattApi::add_device(const std::wstring& path, Script script) {
    std::lock_guard lock(state_mutex_);
    Device device;
    device.path = path;
    device.script = std::move(script);
    devices_.push_back(std::move(device));
}

// Returns the first device whose path matches without regard to case. The caller must hold
// state_mutex_, and the pointer stays valid only until add_device grows devices_.
FakeGattApi::Device* FakeGattApi::find(const std::wstring& path) {
    const std::wstring wanted = lower(path);
    for (auto& d : devices_) {
        if (lower(d.path) == wanted) {
            return &d;
        }
    }
    return nullptr;
}

const FakeGattApi::Device* FakeGattApi::find(const std::wstring& path) const {
    return const_cast<FakeGattApi*>(this)->find(path);
}

bool FakeGattApi::has_device(const std::wstring& path) const {
    std::lock_guard lock(state_mutex_);
    return find(path) != nullptr;
}

HANDLE FakeGattApi::open(const std::wstring& path) {
    std::lock_guard lock(state_mutex_);
    auto* device = find(path);
    if (device == nullptr) {
        return nullptr;
    }
    // The event object is used only as a unique handle value that the map can key on.
    HANDLE handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Stores an index rather than a pointer, so the handle stays valid when devices_ reallocates.
    handles_[handle] = static_cast<std::size_t>(device - devices_.data());
    return handle;
}

bool FakeGattApi::close(HANDLE handle) {
    std::lock_guard lock(state_mutex_);
    return handles_.erase(handle) != 0;
}

int FakeGattApi::open_handles(const std::wstring& path) const {
    std::lock_guard lock(state_mutex_);
    const auto* device = find(path);
    int count = 0;
    for (const auto& [handle, index] : handles_) {
        (void)handle;
        count += device != nullptr && &devices_[index] == device ? 1 : 0;
    }
    return count;
}

std::wstring FakeGattApi::path_of(HANDLE handle) const {
    std::lock_guard lock(state_mutex_);
    auto it = handles_.find(handle);
    return it != handles_.end() ? devices_[it->second].path : std::wstring();
}

// The caller must hold state_mutex_. An unknown handle is counted as an unknown query before the
// caller rejects it.
FakeGattApi::Device* FakeGattApi::device_of(HANDLE handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        ++unknown_queries_;
        return nullptr;
    }
    return &devices_[it->second];
}

// Services are spaced 0x800 apart from 0x800 on: service 0 gets 0x800 and service 1 gets 0x1000.
USHORT FakeGattApi::service_handle(std::size_t s) {
    return static_cast<USHORT>(0x800 * (s + 1));
}

// Characteristics follow their service in steps of 0x40, so (0,0) gets 0x840 and (1,0) gets
// 0x1040. Each characteristic's value handle is one above this, and its descriptors start two
// above.
USHORT FakeGattApi::characteristic_handle(std::size_t s, std::size_t c) {
    return static_cast<USHORT>(service_handle(s) + 0x40 * (c + 1));
}

// Searches every position for the one whose computed handle matches. On failure, s is left equal
// to the service count.
bool FakeGattApi::characteristic_of(const Device& device, USHORT handle, std::size_t& s,
                                    std::size_t& c) {
    const auto& services = device.script.services;
    for (s = 0; s < services.size(); ++s) {
        for (c = 0; c < services[s].characteristics.size(); ++c) {
            if (characteristic_handle(s, c) == handle) {
                return true;
            }
        }
    }
    return false;
}

// Always lists a user description first, then the configuration descriptor if the characteristic
// is configurable, then any extra user descriptions. For characteristic 0x840 that gives 0x842,
// then 0x843 when configurable.
std::vector<platform::BTH_LE_GATT_DESCRIPTOR>
FakeGattApi::descriptors_of(const Device& device, std::size_t s, std::size_t c) {
    const auto& script = device.script.services[s].characteristics[c];
    std::vector<platform::BTH_LE_GATT_DESCRIPTOR> list;
    platform::BTH_LE_GATT_DESCRIPTOR descriptor{};
    descriptor.ServiceHandle = service_handle(s);
    descriptor.CharacteristicHandle = characteristic_handle(s, c);
    auto add = [&](platform::BTH_LE_GATT_DESCRIPTOR_TYPE type, USHORT uuid) {
        descriptor.DescriptorType = type;
        descriptor.DescriptorUuid = short_uuid(uuid);
        // Handles run on from the characteristic handle. Masking a descriptor handle with ~0x3F
        // recovers the characteristic only while this offset stays under 0x40.
        descriptor.AttributeHandle =
            static_cast<USHORT>(characteristic_handle(s, c) + 2 + list.size());
        list.push_back(descriptor);
    };
    add(platform::CharacteristicUserDescription, kUserDescriptionUuid);
    if (script.configurable) {
        add(platform::ClientCharacteristicConfiguration, kConfigurationUuid);
    }
    for (int i = 0; i < script.extra_descriptors; ++i) {
        add(platform::CharacteristicUserDescription, kUserDescriptionUuid);
    }
    return list;
}

// Always reports the full count through `actual`. For 3 entries and capacity 2, actual becomes 3
// and the result is ERROR_MORE_DATA.
HRESULT FakeGattApi::listed(const Device& device, std::size_t size, USHORT capacity,
                            USHORT* actual) {
    *actual = static_cast<USHORT>(size);
    // A device set to claim all entries reports success even when only `capacity` entries were
    // written.
    if (device.claim_all) {
        return S_OK;
    }
    return size > capacity ? HRESULT_FROM_WIN32(ERROR_MORE_DATA) : S_OK;
}

// When several characteristics match, the last one in service and list order wins. Short UUIDs are
// skipped.
bool FakeGattApi::last_vxp(const Device& device, std::size_t& s, std::size_t& c) {
    bool found = false;
    for (std::size_t i = 0; i < device.script.services.size(); ++i) {
        const auto& list = device.script.services[i].characteristics;
        for (std::size_t j = 0; j < list.size(); ++j) {
            if (!list[j].short_uuid &&
                (list[j].uuid == portix::GattDevice::kServiceUuid ||
                 list[j].uuid == portix::GattDevice::kVxpCharacteristicUuid)) {
                s = i;
                c = j;
                found = true;
            }
        }
    }
    return found;
}

// ---- faults ----

void FakeGattApi::claim_all_entries(const std::wstring& path, bool claim) {
    std::lock_guard lock(state_mutex_);
    if (auto* device = find(path)) {
        device->claim_all = claim;
    }
}

void FakeGattApi::fail_descriptor_writes(HRESULT result) {
    std::lock_guard lock(state_mutex_);
    descriptor_write_result_ = result;
}

void FakeGattApi::fail_event_registrations(HRESULT result) {
    std::lock_guard lock(state_mutex_);
    registration_result_ = result;
}

// ---- events ----

void FakeGattApi::post(std::function<void()> job) {
    // The caller must hold state_mutex_, since queue_ and changed_ are shared with the stack
    // thread.
    queue_.push_back(std::move(job));
    changed_.notify_all();
}

// Records the address of its local flag under the lock before any job runs, so the destructor can
// reach it from a callback.
void FakeGattApi::stack_thread() {
    bool destroyed = false;
    std::unique_lock lock(state_mutex_);
    destroyed_on_stack_ = &destroyed;
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // The thread leaves only when stopping with an empty queue, so jobs posted before
        // destruction still run.
        if (queue_.empty()) {
            return;
        }
        auto job = std::move(queue_.front());
        queue_.pop_front();
        // Marked busy before unlocking so wait_idle does not report idle while a job runs.
        delivering_ = true;
        // Callbacks run unlocked so they can call back into this API, which takes state_mutex_.
        lock.unlock();
        job();
        if (destroyed) {
            return;
        }
        // The job is destroyed before relocking, so its captured record and context are released
        // outside the lock.
        job = nullptr;
        lock.lock();
        delivering_ = false;
        changed_.notify_all();
    }
}

// Returns false if the queue has not drained and the current job finished within ten seconds.
bool FakeGattApi::wait_idle() {
    std::unique_lock lock(state_mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return queue_.empty() && !delivering_; });
}

// Caller holds state_mutex_. Unregistered entries still receive the record when `late` is set, and
// each matching registration gets its own queued job sharing the same record.
void FakeGattApi::deliver_locked(std::size_t device, USHORT value_handle,
                                 std::shared_ptr<ValueRecord> record, bool late) {
    for (const auto& [number, registration] : registrations_) {
        (void)number;
        if (registration.device != device || registration.value_handle != value_handle ||
            (!registration.live && !late)) {
            continue;
        }
        auto callback = registration.callback;
        auto context = registration.context;
        post([callback, context, record] {
            callback(platform::CharacteristicValueChangedEvent, &record->event, context);
        });
    }
}

void FakeGattApi::deliver(const std::wstring& path, std::shared_ptr<ValueRecord> record,
                          bool late) {
    std::lock_guard lock(state_mutex_);
    auto* device = find(path);
    std::size_t s = 0;
    std::size_t c = 0;
    // A notification for an unknown path or for a device with no VXP characteristic is silently
    // dropped.
    if (device == nullptr || !last_vxp(*device, s, c)) {
        return;
    }
    deliver_locked(static_cast<std::size_t>(device - devices_.data()),
                   static_cast<USHORT>(characteristic_handle(s, c) + 1), std::move(record), late);
}

void FakeGattApi::notify(const std::wstring& path, const Bytes& data) {
    deliver(path, std::make_shared<ValueRecord>(data, static_cast<ULONG>(data.size()), false),
            false);
}

// Uses the guarded layout, so a reader that trusts claimed_size past the real data faults instead
// of reading stray memory.
void FakeGattApi::notify_lying(const std::wstring& path, const Bytes& data, ULONG claimed_size) {
    deliver(path, std::make_shared<ValueRecord>(data, claimed_size, true), false);
}

// Also reaches registrations that have already been unregistered.
void FakeGattApi::notify_late(const std::wstring& path, const Bytes& data) {
    deliver(path, std::make_shared<ValueRecord>(data, static_cast<ULONG>(data.size()), false),
            true);
}

// ---- record ----

std::vector<FakeGattApi::Write> FakeGattApi::writes(const std::wstring& path) const {
    std::lock_guard lock(state_mutex_);
    const auto* device = find(path);
    return device != nullptr ? device->writes : std::vector<Write>{};
}

std::vector<bool> FakeGattApi::configuration_writes(const std::wstring& path) const {
    std::lock_guard lock(state_mutex_);
    const auto* device = find(path);
    return device != nullptr ? device->configuration_writes : std::vector<bool>{};
}

int FakeGattApi::live_registrations(const std::wstring& path) const {
    std::lock_guard lock(state_mutex_);
    const auto* device = find(path);
    int count = 0;
    for (const auto& [number, registration] : registrations_) {
        (void)number;
        count += device != nullptr && &devices_[registration.device] == device && registration.live
                     ? 1
                     : 0;
    }
    return count;
}

int FakeGattApi::unknown_queries() const {
    std::lock_guard lock(state_mutex_);
    return unknown_queries_;
}

// ---- the GATT functions ----

HRESULT FakeGattApi::GetServices(HANDLE handle, USHORT capacity,
                                 platform::BTH_LE_GATT_SERVICE* services, USHORT* actual) {
    std::lock_guard lock(state_mutex_);
    auto* device = device_of(handle);
    if (device == nullptr || actual == nullptr) {
        return E_INVALIDARG;
    }
    const auto& list = device->script.services;
    // Writes at most `capacity` entries, while listed still reports the full count.
    const std::size_t count = std::min<std::size_t>(capacity, list.size());
    for (std::size_t s = 0; s < count; ++s) {
        services[s].ServiceUuid = long_uuid(list[s].uuid);
        services[s].AttributeHandle = service_handle(s);
    }
    return listed(*device, list.size(), capacity, actual);
}

HRESULT FakeGattApi::GetCharacteristics(HANDLE handle, const platform::BTH_LE_GATT_SERVICE* service,
                                        USHORT capacity,
                                        platform::BTH_LE_GATT_CHARACTERISTIC* found,
                                        USHORT* actual) {
    std::lock_guard lock(state_mutex_);
    auto* device = device_of(handle);
    if (device == nullptr || service == nullptr || actual == nullptr) {
        return E_INVALIDARG;
    }
    const auto& services = device->script.services;
    std::size_t s = 0;
    // The service is found by matching its computed handle against the one the caller passed.
    while (s < services.size() && service_handle(s) != service->AttributeHandle) {
        ++s;
    }
    if (s == services.size()) {
        ++unknown_queries_;
        return E_INVALIDARG;
    }
    const auto& list = services[s].characteristics;
    const std::size_t count = std::min<std::size_t>(capacity, list.size());
    for (std::size_t c = 0; c < count; ++c) {
        platform::BTH_LE_GATT_CHARACTERISTIC record{};
        record.ServiceHandle = service_handle(s);
        record.CharacteristicUuid =
            list[c].short_uuid ? short_uuid(list[c].short_value) : long_uuid(list[c].uuid);
        record.AttributeHandle = characteristic_handle(s, c);
        record.CharacteristicValueHandle = static_cast<USHORT>(record.AttributeHandle + 1);
        // Every characteristic is reported as writable, writable without response and notifiable,
        // whatever the script says.
        record.IsWritable = TRUE;
        record.IsWritableWithoutResponse = TRUE;
        record.IsNotifiable = TRUE;
        found[c] = record;
    }
    return listed(*device, list.size(), capacity, actual);
}

HRESULT FakeGattApi::GetDescriptors(HANDLE handle,
                                    const platform::BTH_LE_GATT_CHARACTERISTIC* characteristic,
                                    USHORT capacity, platform::BTH_LE_GATT_DESCRIPTOR* found,
                                    USHORT* actual) {
    std::lock_guard lock(state_mutex_);
    auto* device = device_of(handle);
    if (device == nullptr || characteristic == nullptr || actual == nullptr) {
        return E_INVALIDARG;
    }
    std::size_t s = 0;
    std::size_t c = 0;
    // An attribute handle that matches no characteristic counts as an unknown query.
    if (!characteristic_of(*device, characteristic->AttributeHandle, s, c)) {
        ++unknown_queries_;
        return E_INVALIDARG;
    }
    const auto list = descriptors_of(*device, s, c);
    const std::size_t count = std::min<std::size_t>(capacity, list.size());
    std::copy_n(list.begin(), count, found);
    return listed(*device, list.size(), capacity, actual);
}

HRESULT FakeGattApi::GetDescriptorValue(HANDLE handle,
                                        const platform::BTH_LE_GATT_DESCRIPTOR* descriptor,
                                        ULONG value_size,
                                        platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value,
                                        USHORT* size_required) {
    std::lock_guard lock(state_mutex_);
    auto* device = device_of(handle);
    if (device == nullptr || descriptor == nullptr) {
        return E_INVALIDARG;
    }
    std::size_t s = 0;
    std::size_t c = 0;
    const platform::BTH_LE_GATT_DESCRIPTOR* known = nullptr;
    std::vector<platform::BTH_LE_GATT_DESCRIPTOR> list;
    // Masks off the low six bits to find the owning characteristic, so 0x843 maps back to 0x840.
    if (characteristic_of(*device, static_cast<USHORT>(descriptor->AttributeHandle & ~0x3F), s,
                          c)) {
        list = descriptors_of(*device, s, c);
        for (const auto& d : list) {
            // Keeps the last descriptor with an exactly matching handle; a handle between
            // descriptors finds none.
            known = d.AttributeHandle == descriptor->AttributeHandle ? &d : known;
        }
    }
    if (known == nullptr) {
        ++unknown_queries_;
        return E_INVALIDARG;
    }
    const ULONG needed = sizeof(platform::BTH_LE_GATT_DESCRIPTOR_VALUE);
    // Only the descriptor's type and UUID are returned; every other field is zeroed.
    if (value == nullptr || value_size < needed) {
        if (size_required != nullptr) {
            *size_required = static_cast<USHORT>(needed);
        }
        return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    }
    std::memset(value, 0, needed);
    value->DescriptorType = known->DescriptorType;
    value->DescriptorUuid = known->DescriptorUuid;
    return S_OK;
}

HRESULT FakeGattApi::SetDescriptorValue(HANDLE handle,
                                        const platform::BTH_LE_GATT_DESCRIPTOR* descriptor,
                                        const platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value) {
    std::lock_guard lock(state_mutex_);
    auto* device = device_of(handle);
    if (device == nullptr || descriptor == nullptr || value == nullptr) {
        return E_INVALIDARG;
    }
    // A scripted failure is returned after the argument check but before the descriptor lookup, so
    // even unknown descriptors get it.
    if (descriptor_write_result_ != S_OK) {
        return descriptor_write_result_;
    }
    std::size_t s = 0;
    std::size_t c = 0;
    bool configuration = false;
    if (characteristic_of(*device, static_cast<USHORT>(descriptor->AttributeHandle & ~0x3F), s,
                          c)) {
        for (const auto& d : descriptors_of(*device, s, c)) {
            configuration =
                configuration || (d.AttributeHandle == descriptor->AttributeHandle &&
                                  d.DescriptorType == platform::ClientCharacteristicConfiguration);
        }
    }
    // Only a configuration-typed value written to a configuration descriptor is accepted; anything
    // else counts as an unknown query.
    if (value->DescriptorType != platform::ClientCharacteristicConfiguration || !configuration) {
        ++unknown_queries_;
        return E_INVALIDARG;
    }
    // Records only the subscribe flag, in call order, for configuration_writes.
    device->configuration_writes.push_back(
        value->ClientCharacteristicConfiguration.IsSubscribeToNotification != FALSE);
    return S_OK;
}

HRESULT FakeGattApi::SetCharacteristicValue(
    HANDLE handle, const platform::BTH_LE_GATT_CHARACTERISTIC* characteristic,
    const platform::BTH_LE_GATT_CHARACTERISTIC_VALUE* value, ULONG flags) {
    std::shared_ptr<SimulatedVxpDevice> peer;
    Bytes frame;
    bool full_frame = false;
    std::size_t device_index = 0;
    {
        std::lock_guard lock(state_mutex_);
        auto* device = device_of(handle);
        if (device == nullptr || characteristic == nullptr || value == nullptr) {
            return E_INVALIDARG;
        }
        std::size_t s = 0;
        std::size_t c = 0;
        if (!characteristic_of(*device, characteristic->AttributeHandle, s, c)) {
            ++unknown_queries_;
            return E_INVALIDARG;
        }
        const GUID uuid = device->script.services[s].characteristics[c].uuid;
        Bytes data(value->Data, value->Data + value->DataSize);
        device->writes.push_back({uuid, data, flags});
        peer = device->script.peer;
        // Only a characteristic using the service UUID gets the full-frame treatment.
        full_frame = uuid == portix::GattDevice::kServiceUuid;
        // The frame the device sees: a long report, the device index kept
        // (full frame) or restored, the stripped zeros back.
        frame = {0x11};
        if (!full_frame) {
            frame.push_back(0xFF);
        }
        frame.insert(frame.end(), data.begin(), data.end());
        // Pads or truncates to the fixed length. For example, 3 data bytes in non-full-frame mode
        // give 0x11, 0xFF, the 3 bytes, then 15 zeros.
        frame.resize(kFrameLength, 0);
        device_index = static_cast<std::size_t>(device - devices_.data());
    }
    if (!peer) {
        return S_OK;
    }
    // The peer is called outside the lock; the local copy of its shared pointer keeps it alive
    // meanwhile.
    const auto replies = peer->receive(frame);
    std::lock_guard lock(state_mutex_);
    for (const auto& reply : replies) {
        // Strips the same leading bytes the write added. A reply no longer than that carries no
        // data and is skipped.
        const std::size_t skip = full_frame ? 1 : 2;
        if (reply.bytes.size() <= skip) {
            continue;
        }
        Bytes data(reply.bytes.begin() + static_cast<std::ptrdiff_t>(skip), reply.bytes.end());
        // Replies go to the value handle the caller named, and only to live registrations.
        deliver_locked(device_index, characteristic->CharacteristicValueHandle,
                       std::make_shared<ValueRecord>(data, static_cast<ULONG>(data.size()), false),
                       false);
    }
    return S_OK;
}

HRESULT FakeGattApi::RegisterEvent(HANDLE handle, platform::BTH_LE_GATT_EVENT_TYPE type,
                                   PVOID parameter,
                                   platform::PFNBLUETOOTH_GATT_EVENT_CALLBACK callback,
                                   PVOID context,
                                   platform::BLUETOOTH_GATT_EVENT_HANDLE* event_handle) {
    std::lock_guard lock(state_mutex_);
    auto* device = device_of(handle);
    if (device == nullptr || type != platform::CharacteristicValueChangedEvent ||
        parameter == nullptr || callback == nullptr || event_handle == nullptr) {
        return E_INVALIDARG;
    }
    if (registration_result_ != S_OK) {
        return registration_result_;
    }
    const auto* registration =
        static_cast<const platform::BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION*>(parameter);
    // Exactly one characteristic per registration is accepted.
    if (registration->NumCharacteristics != 1) {
        return E_INVALIDARG;
    }
    // The counter value itself is returned as the event handle and is the key for UnregisterEvent.
    const std::uintptr_t number = next_registration_++;
    registrations_[number] = {static_cast<std::size_t>(device - devices_.data()),
                              registration->Characteristics[0].CharacteristicValueHandle, callback,
                              context, true};
    *event_handle = reinterpret_cast<platform::BLUETOOTH_GATT_EVENT_HANDLE>(number);
    return S_OK;
}

HRESULT FakeGattApi::UnregisterEvent(platform::BLUETOOTH_GATT_EVENT_HANDLE event_handle) {
    std::lock_guard lock(state_mutex_);
    auto it = registrations_.find(reinterpret_cast<std::uintptr_t>(event_handle));
    // Unregistering the same handle twice fails and counts as an unknown query.
    if (it == registrations_.end() || !it->second.live) {
        ++unknown_queries_;
        return E_INVALIDARG;
    }
    // Kept for late events.
    it->second.live = false;
    return S_OK;
}

} // namespace ffbtest::windows
