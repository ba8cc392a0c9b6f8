/*
 * Declares a fake GATT service that a test configures before use and inspects afterwards. The
 * setters choose the access, open and characteristics statuses and the claimed count, add() stocks
 * its characteristic list, and opens(), closes() and uuid_reads() read back what callers did.
 * Every mutable field sits behind one mutex, so a test thread can configure or inspect the fake
 * while the code under test calls into it from another thread. Left unconfigured, it reports
 * access Allowed, an open status of Success and a characteristics status of Success, and its
 * claimed count starts empty.
 */
#pragma once

#include "tests/winrtsim/FakeGattCharacteristic.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include "platform/WinRTBluetooth.hpp"

#include <mutex>
#include <optional>
#include <vector>

namespace ffbtest::winrt {

// A GATT service of a simulated LE device: its UUID, whether access is
// granted and it opens, and its characteristics with the status of their
// query. The characteristic list may claim more entries than it holds, as a
// misbehaving stack might.
class FakeGattDeviceService final
    : public FakeObject<platform::winrt::IGattDeviceService, platform::winrt::IGattDeviceService3,
                        platform::winrt::IClosable> {
public:
    using Status = platform::winrt::GattCommunicationStatus;

    // The UUID is fixed here and kept in a const field outside the mutex.
    explicit FakeGattDeviceService(GUID uuid);

    // The service keeps its own reference to each characteristic added, in the characteristics_
    // vector.
    void add(platform::winrt::ComPtr<FakeGattCharacteristic> characteristic);
    void set_access(platform::winrt::DeviceAccessStatus access);
    void set_open_status(platform::winrt::GattOpenStatus status);
    void set_characteristics_status(Status status);
    // The count is optional, so a test can leave it unset, as it starts.
    void set_claimed_count(std::optional<UINT32> count);

    // The sharing modes OpenAsync was asked for, in order.
    std::vector<platform::winrt::GattSharingMode> opens() const;
    // Const, like the other readers, so a test can call it through a const reference.
    int closes() const;
    // How often the service was asked for its UUID.
    int uuid_reads() const;

    // ---- IGattDeviceService ----
    HRESULT STDMETHODCALLTYPE GetCharacteristics(
        GUID, platform::winrt::IVectorView<platform::winrt::GattCharacteristic>**) override;
    HRESULT STDMETHODCALLTYPE GetIncludedServices(
        GUID, platform::winrt::IVectorView<platform::winrt::GattDeviceService>**) override;
    HRESULT STDMETHODCALLTYPE get_DeviceId(HSTRING*) override;
    HRESULT STDMETHODCALLTYPE get_Uuid(GUID* uuid) override;
    HRESULT STDMETHODCALLTYPE get_AttributeHandle(UINT16*) override;

    // ---- IGattDeviceService3 ----
    HRESULT STDMETHODCALLTYPE
    get_DeviceAccessInformation(platform::winrt::IDeviceAccessInformation**) override;
    HRESULT STDMETHODCALLTYPE get_Session(platform::winrt::IGattSession**) override;
    HRESULT STDMETHODCALLTYPE get_SharingMode(platform::winrt::GattSharingMode*) override;
    HRESULT STDMETHODCALLTYPE RequestAccessAsync(
        platform::winrt::IAsyncOperation<platform::winrt::DeviceAccessStatus>** operation) override;
    HRESULT STDMETHODCALLTYPE OpenAsync(
        platform::winrt::GattSharingMode mode,
        platform::winrt::IAsyncOperation<platform::winrt::GattOpenStatus>** operation) override;
    HRESULT STDMETHODCALLTYPE GetCharacteristicsAsync(
        platform::winrt::IAsyncOperation<platform::winrt::GattCharacteristicsResult>**) override;
    HRESULT STDMETHODCALLTYPE GetCharacteristicsWithCacheModeAsync(
        platform::winrt::BluetoothCacheMode mode,
        platform::winrt::IAsyncOperation<platform::winrt::GattCharacteristicsResult>** operation)
        override;
    HRESULT STDMETHODCALLTYPE GetCharacteristicsForUuidAsync(
        GUID,
        platform::winrt::IAsyncOperation<platform::winrt::GattCharacteristicsResult>**) override;
    HRESULT STDMETHODCALLTYPE GetCharacteristicsForUuidWithCacheModeAsync(
        GUID, platform::winrt::BluetoothCacheMode,
        platform::winrt::IAsyncOperation<platform::winrt::GattCharacteristicsResult>**) override;
    HRESULT STDMETHODCALLTYPE GetIncludedServicesAsync(
        platform::winrt::IAsyncOperation<platform::winrt::GattDeviceServicesResult>**) override;
    HRESULT STDMETHODCALLTYPE GetIncludedServicesWithCacheModeAsync(
        platform::winrt::BluetoothCacheMode,
        platform::winrt::IAsyncOperation<platform::winrt::GattDeviceServicesResult>**) override;
    HRESULT STDMETHODCALLTYPE GetIncludedServicesForUuidAsync(
        GUID,
        platform::winrt::IAsyncOperation<platform::winrt::GattDeviceServicesResult>**) override;
    HRESULT STDMETHODCALLTYPE GetIncludedServicesForUuidWithCacheModeAsync(
        GUID, platform::winrt::BluetoothCacheMode,
        platform::winrt::IAsyncOperation<platform::winrt::GattDeviceServicesResult>**) override;

    // ---- IClosable ----
    HRESULT STDMETHODCALLTYPE Close() override;

protected:
    // Overrides the hook that FakeObjectBase::release_reference runs once the count reaches zero,
    // before the ledger takes the object or the object deletes itself.
    void on_final_release() override;

private:
    // Never written after construction, so reading it needs no lock.
    const GUID uuid_;
    // Mutable so that the const readers opens(), closes() and uuid_reads() can still lock it.
    mutable std::mutex state_mutex_; // guards everything below
    std::vector<platform::winrt::ComPtr<FakeGattCharacteristic>> characteristics_;
    platform::winrt::DeviceAccessStatus access_ = platform::winrt::DeviceAccessStatus::Allowed;
    platform::winrt::GattOpenStatus open_status_ = platform::winrt::GattOpenStatus::Success;
    Status characteristics_status_ = Status::Success;
    // Empty until set_claimed_count stores a value.
    std::optional<UINT32> claimed_count_;
    std::vector<platform::winrt::GattSharingMode> opens_;
    int closes_ = 0;
    // Counted under state_mutex_ like the others, so reads from several threads do not race.
    int uuid_reads_ = 0;
};

} // namespace ffbtest::winrt
