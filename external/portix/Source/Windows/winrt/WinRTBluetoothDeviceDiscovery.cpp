// open: the GATT services of the device are looked through for the VXP
// characteristic and the Device Information service is read.

#include "Windows/winrt/WinRTBluetoothDevice.hpp"

#include "Windows/hid/ProductTable.hpp"
#include "Windows/winrt/WinRTBluetoothDeviceCalls.hpp"
#include "Windows/winrt/WinRTBluetoothUuids.hpp"
#include "Windows/winrt/WinRTFuture.hpp"
#include "Windows/winrt/WinRTSystem.hpp"
#include "core/executor_context.hpp"
#include "core/job_queue.hpp"

#include <optional>

namespace portix {
namespace rt = platform::winrt;
namespace ids = bluetooth_uuids;

namespace {

// The three service UUIDs that may carry the VXP characteristic.
bool is_vxp_service(const GUID& uuid) {
    return ids::same_uuid(uuid, ids::kMakerService) ||
           ids::same_uuid(uuid, ids::kVendorServiceFirst) ||
           ids::same_uuid(uuid, ids::kVendorServiceSecond);
}

// Either of two UUIDs marks the VXP characteristic.
bool is_vxp_characteristic(const GUID& uuid) {
    return ids::same_uuid(uuid, ids::kVxpCharacteristicFirst) ||
           ids::same_uuid(uuid, ids::kVxpCharacteristicSecond);
}

} // namespace

bool WinRTBluetoothDevice::open() {
    // open's own wait is safe: discovery runs on the threadpool.
    const bool saved = must_not_block;
    // Cleared only for this wait and restored on both the normal and the throwing path.
    must_not_block = false;
    try {
        const bool opened = sync_get(open_async());
        must_not_block = saved;
        return opened;
    } catch (...) {
        must_not_block = saved;
        throw;
    }
}

future<bool> WinRTBluetoothDevice::open_async() {
    // A classic device has nothing to discover and counts as opened.
    if (!low_energy_) {
        return make_ready_future(true);
    }
    std::lock_guard lock(device_mutex_);
    // An already found characteristic ends the call without touching the runtime;
    // set_connected(false) clears it so that a reconnection discovers it again.
    if (vxp_characteristic_) {
        return make_ready_future(true);
    }
    const LEDevicePtr device = ble_device();
    rt::ComPtr<rt::IBluetoothLEDevice3> device3;
    throw_if_failed(device.As(&device3));
    rt::ComPtr<rt::IAsyncOperation<rt::GattDeviceServicesResult>> operation;
    throw_if_failed(
        device3->GetGattServicesWithCacheModeAsync(rt::BluetoothCacheMode::Cached, &operation));
    future<ServicesResultPtr> services = winrt_future(std::move(operation));
    // The continuation runs on the threadpool, where discover_characteristics may block on its
    // .get() calls.
    services.via(threadpool());
    // The result may come after the device is gone: it then finds nothing.
    std::weak_ptr<WinRTBluetoothDevice> weak = weak_from_this();
    return services.then(
        [weak](future<ServicesResultPtr> result) {
            // A failed operation raises its error to the waiter even when the device is already
            // gone.
            ServicesResultPtr services_result = result.get();
            const auto self = weak.lock();
            if (!self) {
                return false;
            }
            return self->discover_characteristics(std::move(services_result));
        },
        "discover characteristics");
}

// Each service that is VXP or Device Information is asked for access and then opened, read-write
// for VXP and read-only otherwise. Its cached characteristics are then listed and inspected. A
// service that fails any step is skipped, so true means the service list was read, not that the
// VXP characteristic was found.
bool WinRTBluetoothDevice::discover_characteristics(ServicesResultPtr result) {
    if (!result) {
        return false;
    }
    rt::GattCommunicationStatus status{};
    throw_if_failed(result->get_Status(&status));
    if (status != rt::GattCommunicationStatus::Success) {
        return false;
    }
    rt::ComPtr<rt::IVectorView<rt::GattDeviceService>> list;
    throw_if_failed(result->get_Services(&list));
    // The count comes from the stack: the services are taken one by one
    // while they are there, never by a copy sized by the count.
    std::vector<rt::ComPtr<rt::IGattDeviceService>> services;
    // False only for a missing view or an unreadable count.
    if (!winrt_device::collect(list, services)) {
        return false;
    }

    for (const auto& service : services) {
        GUID uuid{};
        throw_if_failed(service->get_Uuid(&uuid));
        const bool vxp = is_vxp_service(uuid);
        if (!vxp && !ids::same_uuid(uuid, ids::kDeviceInformationService)) {
            continue;
        }
        rt::ComPtr<rt::IGattDeviceService3> service3;
        throw_if_failed(service.As(&service3));

        rt::ComPtr<rt::IAsyncOperation<rt::DeviceAccessStatus>> access;
        throw_if_failed(service3->RequestAccessAsync(&access));
        // Blocks this threadpool thread until access is answered; a refused service is skipped.
        if (winrt_future(std::move(access)).get() != rt::DeviceAccessStatus::Allowed) {
            continue;
        }
        rt::ComPtr<rt::IAsyncOperation<rt::GattOpenStatus>> opening;
        throw_if_failed(service3->OpenAsync(vxp ? rt::GattSharingMode::SharedReadAndWrite
                                                : rt::GattSharingMode::SharedReadOnly,
                                            &opening));
        const rt::GattOpenStatus opened = winrt_future(std::move(opening)).get();
        // A service this process already opened is used as it is.
        if (opened != rt::GattOpenStatus::Success && opened != rt::GattOpenStatus::AlreadyOpened) {
            continue;
        }
        rt::ComPtr<rt::IAsyncOperation<rt::GattCharacteristicsResult>> listing;
        throw_if_failed(service3->GetCharacteristicsWithCacheModeAsync(
            rt::BluetoothCacheMode::Cached, &listing));
        const auto characteristics_result = winrt_future(std::move(listing)).get();
        if (!characteristics_result) {
            continue;
        }
        rt::GattCommunicationStatus listed{};
        throw_if_failed(characteristics_result->get_Status(&listed));
        if (listed != rt::GattCommunicationStatus::Success) {
            continue;
        }
        rt::ComPtr<rt::IVectorView<rt::GattCharacteristic>> characteristics;
        throw_if_failed(characteristics_result->get_Characteristics(&characteristics));
        std::vector<CharacteristicPtr> found;
        // A failed read of the count just leaves no characteristics for this service.
        winrt_device::collect(characteristics, found);
        for (const auto& characteristic : found) {
            inspect_characteristic(characteristic);
        }
    }
    return true;
}

// A VXP characteristic is kept under device_mutex_, and if several match, the last one wins. Only
// the serial number and PnP id characteristics are read; the rest are ignored.
void WinRTBluetoothDevice::inspect_characteristic(const CharacteristicPtr& characteristic) {
    GUID uuid{};
    throw_if_failed(characteristic->get_Uuid(&uuid));
    if (is_vxp_characteristic(uuid)) {
        std::lock_guard lock(device_mutex_);
        vxp_characteristic_ = characteristic;
        return;
    }
    const bool serial = ids::same_uuid(uuid, ids::kSerialNumberString);
    if (!serial && !ids::same_uuid(uuid, ids::kPnpId)) {
        return;
    }
    const std::optional<std::vector<Byte>> value = read_characteristic(characteristic);
    if (!value) {
        return;
    }
    if (serial) {
        std::lock_guard lock(text_mutex_);
        // The bytes are taken as characters exactly as read.
        serial_number_.assign(value->begin(), value->end());
    } else {
        take_pnp_id(*value);
    }
}

// Null when the read result is missing or its status is not Success; otherwise up to
// kMaxAttributeLength bytes of the value.
std::optional<std::vector<Byte>>
WinRTBluetoothDevice::read_characteristic(const CharacteristicPtr& characteristic) {
    rt::ComPtr<rt::IAsyncOperation<rt::GattReadResult>> reading;
    throw_if_failed(characteristic->ReadValueAsync(&reading));
    const auto result = winrt_future(std::move(reading)).get();
    if (!result) {
        return std::nullopt;
    }
    rt::GattCommunicationStatus status{};
    throw_if_failed(result->get_Status(&status));
    if (status != rt::GattCommunicationStatus::Success) {
        return std::nullopt;
    }
    rt::ComPtr<rt::IBuffer> value;
    throw_if_failed(result->get_Value(&value));
    return winrt_device::read_buffer(*runtime(), value.Get());
}

void WinRTBluetoothDevice::take_pnp_id(const std::vector<Byte>& value) {
    // Vendor id source, vendor id, product id, version: a value too short to
    // hold the product id says nothing.
    if (value.size() < 5) {
        // The check covers indices 0 to 4, the last one read below.
        return;
    }
    // Little-endian fields: bytes {0x02, 0x34, 0x12, 0x78, 0x56} give vendor 0x1234 and product
    // 0x5678.
    const auto vendor = static_cast<std::uint16_t>(value[1] | (value[2] << 8));
    // Another vendor's id leaves product_id_ unchanged, which is 0 until set.
    if (vendor != product_table::kVendorId) {
        return;
    }
    product_id_.store(static_cast<std::uint16_t>(value[3] | (value[4] << 8)));
}

} // namespace portix
