/*
 * Implements a test double for a GATT device service. A test adds characteristics and sets the
 * access, open and characteristic-query statuses. The runtime-facing methods record opens, closes
 * and UUID reads, and they return operations already completed with the current settings. State is
 * guarded by state_mutex_ and copied out under it before any result is built. The characteristic
 * query returns a plain vector view, or a FakeClaimedSizeView built from the same items and the
 * claimed count when one is set.
 */
#include "tests/winrtsim/FakeGattDeviceService.hpp"

#include "Windows/winrt/WinRTFuture.hpp"
#include "tests/winrtsim/FakeAsyncOperation.hpp"
#include "tests/winrtsim/FakeClaimedSizeView.hpp"
#include "tests/winrtsim/FakeGattCharacteristicsResult.hpp"
#include "tests/winrtsim/FakeVectorView.hpp"

#include <utility>

namespace ffbtest::winrt {

namespace rt = platform::winrt;

FakeGattDeviceService::FakeGattDeviceService(GUID uuid) : uuid_(uuid) {}

void FakeGattDeviceService::add(rt::ComPtr<FakeGattCharacteristic> characteristic) {
    std::lock_guard lock(state_mutex_);
    // Characteristics are listed in the order added, and the same one can be added twice.
    characteristics_.push_back(std::move(characteristic));
}

void FakeGattDeviceService::set_access(rt::DeviceAccessStatus access) {
    std::lock_guard lock(state_mutex_);
    access_ = access;
}

void FakeGattDeviceService::set_open_status(rt::GattOpenStatus status) {
    std::lock_guard lock(state_mutex_);
    open_status_ = status;
}

void FakeGattDeviceService::set_characteristics_status(Status status) {
    std::lock_guard lock(state_mutex_);
    characteristics_status_ = status;
}

void FakeGattDeviceService::set_claimed_count(std::optional<UINT32> count) {
    std::lock_guard lock(state_mutex_);
    // Passing nullopt goes back to the plain vector view.
    claimed_count_ = count;
}

std::vector<rt::GattSharingMode> FakeGattDeviceService::opens() const {
    std::lock_guard lock(state_mutex_);
    return opens_;
}

int FakeGattDeviceService::closes() const {
    std::lock_guard lock(state_mutex_);
    return closes_;
}

HRESULT FakeGattDeviceService::GetCharacteristics(GUID, rt::IVectorView<rt::GattCharacteristic>**) {
    return E_NOTIMPL;
}
HRESULT FakeGattDeviceService::GetIncludedServices(GUID, rt::IVectorView<rt::GattDeviceService>**) {
    return E_NOTIMPL;
}
HRESULT FakeGattDeviceService::get_DeviceId(HSTRING*) {
    return E_NOTIMPL;
}
int FakeGattDeviceService::uuid_reads() const {
    std::lock_guard lock(state_mutex_);
    return uuid_reads_;
}

HRESULT FakeGattDeviceService::get_Uuid(GUID* uuid) {
    note_call("get_Uuid");
    {
        std::lock_guard lock(state_mutex_);
        // Only the counter needs the lock; uuid_ is const and is read outside it.
        ++uuid_reads_;
    }
    *uuid = uuid_;
    return S_OK;
}
HRESULT FakeGattDeviceService::get_AttributeHandle(UINT16*) {
    return E_NOTIMPL;
}
HRESULT FakeGattDeviceService::get_DeviceAccessInformation(rt::IDeviceAccessInformation**) {
    return E_NOTIMPL;
}
HRESULT FakeGattDeviceService::get_Session(rt::IGattSession**) {
    return E_NOTIMPL;
}
HRESULT FakeGattDeviceService::get_SharingMode(rt::GattSharingMode*) {
    return E_NOTIMPL;
}

HRESULT
FakeGattDeviceService::RequestAccessAsync(rt::IAsyncOperation<rt::DeviceAccessStatus>** operation) {
    rt::DeviceAccessStatus access{};
    {
        std::lock_guard lock(state_mutex_);
        access = access_;
    }
    *operation = completed_operation<rt::DeviceAccessStatus>(access).Detach();
    return S_OK;
}

HRESULT FakeGattDeviceService::OpenAsync(rt::GattSharingMode mode,
                                         rt::IAsyncOperation<rt::GattOpenStatus>** operation) {
    rt::GattOpenStatus status{};
    {
        std::lock_guard lock(state_mutex_);
        // Every open is recorded with its sharing mode, even when the open status is a failure.
        opens_.push_back(mode);
        status = open_status_;
    }
    *operation = completed_operation<rt::GattOpenStatus>(status).Detach();
    return S_OK;
}

HRESULT FakeGattDeviceService::GetCharacteristicsAsync(
    rt::IAsyncOperation<rt::GattCharacteristicsResult>**) {
    // Only the cache-mode variant below is supported, so callers of this fake must use it.
    return E_NOTIMPL;
}

HRESULT FakeGattDeviceService::GetCharacteristicsWithCacheModeAsync(
    rt::BluetoothCacheMode, rt::IAsyncOperation<rt::GattCharacteristicsResult>** operation) {
    std::vector<ComPtr<rt::IGattCharacteristic>> items;
    Status status{};
    std::optional<UINT32> claimed;
    {
        std::lock_guard lock(state_mutex_);
        // The list is a snapshot at call time, so characteristics added later do not appear in a
        // result already returned.
        for (const auto& characteristic : characteristics_) {
            items.emplace_back(characteristic);
        }
        status = characteristics_status_;
        claimed = claimed_count_;
    }
    ComPtr<rt::IVectorView<rt::GattCharacteristic>> list;
    // The cache mode is ignored; a claimed count picks the claimed-size view, otherwise a plain
    // view of the actual items is used.
    if (claimed) {
        list = make_fake<FakeClaimedSizeView<rt::GattCharacteristic>>(std::move(items), *claimed);
    } else {
        list = make_fake<FakeVectorView<rt::GattCharacteristic>>(std::move(items));
    }
    rt::ComPtr<rt::IGattCharacteristicsResult> result =
        make_fake<FakeGattCharacteristicsResult>(status, list);
    *operation = completed_operation<rt::GattCharacteristicsResult>(std::move(result)).Detach();
    return S_OK;
}

HRESULT FakeGattDeviceService::GetCharacteristicsForUuidAsync(
    GUID, rt::IAsyncOperation<rt::GattCharacteristicsResult>**) {
    return E_NOTIMPL;
}
HRESULT FakeGattDeviceService::GetCharacteristicsForUuidWithCacheModeAsync(
    GUID, rt::BluetoothCacheMode, rt::IAsyncOperation<rt::GattCharacteristicsResult>**) {
    return E_NOTIMPL;
}
HRESULT FakeGattDeviceService::GetIncludedServicesAsync(
    rt::IAsyncOperation<rt::GattDeviceServicesResult>**) {
    return E_NOTIMPL;
}
HRESULT FakeGattDeviceService::GetIncludedServicesWithCacheModeAsync(
    rt::BluetoothCacheMode, rt::IAsyncOperation<rt::GattDeviceServicesResult>**) {
    return E_NOTIMPL;
}
HRESULT FakeGattDeviceService::GetIncludedServicesForUuidAsync(
    GUID, rt::IAsyncOperation<rt::GattDeviceServicesResult>**) {
    return E_NOTIMPL;
}
HRESULT FakeGattDeviceService::GetIncludedServicesForUuidWithCacheModeAsync(
    GUID, rt::BluetoothCacheMode, rt::IAsyncOperation<rt::GattDeviceServicesResult>**) {
    return E_NOTIMPL;
}

HRESULT FakeGattDeviceService::Close() {
    // Only counts the call; the characteristics stay available after Close.
    std::lock_guard lock(state_mutex_);
    ++closes_;
    return S_OK;
}

void FakeGattDeviceService::on_final_release() {
    std::lock_guard lock(state_mutex_);
    // Drops the service's references to its characteristics at final release.
    characteristics_.clear();
}

} // namespace ffbtest::winrt
