/*
 * Declares the LE device fake: scripting methods that set its services, the status and claimed
 * count of service results and whether service queries are held, methods that raise events, and
 * counters a test reads back, beside the runtime interfaces. Only the name, address, connection
 * status, GattServicesChanged, ConnectionStatusChanged, GetGattServicesWithCacheModeAsync and
 * Close do anything; the other runtime members return E_NOTIMPL. All mutable state sits behind one
 * mutex.
 */
#pragma once

#include "Windows/winrt/WinRTFuture.hpp"
#include "tests/winrtsim/FakeAsyncOperation.hpp"
#include "tests/winrtsim/FakeGattDeviceService.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include "platform/WinRTBluetooth.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ffbtest::winrt {

// A Bluetooth LE device as the runtime hands it out: name, address,
// connection status and GATT services, with the two events the library
// follows. connect and disconnect change the status and raise
// ConnectionStatusChanged; change_services raises GattServicesChanged.
// Service queries complete at once unless held; a held query stays pending
// until the test completes, fails or cancels it.
class FakeBluetoothLEDevice final
    : public FakeObject<platform::winrt::IBluetoothLEDevice, platform::winrt::IBluetoothLEDevice3,
                        platform::winrt::IClosable> {
public:
    using Status = platform::winrt::GattCommunicationStatus;
    using StatusHandler =
        platform::winrt::ITypedEventHandler<platform::winrt::BluetoothLEDevice, IInspectable*>;
    using ServicesQuery = FakeAsyncOperation<platform::winrt::GattDeviceServicesResult>;

    // The address and name are fixed for the device's life; the connection status starts as
    // Connected.
    FakeBluetoothLEDevice(std::uint64_t address, std::wstring name);

    // Adds a service to every later services result; results already built keep their own list.
    void add(platform::winrt::ComPtr<FakeGattDeviceService> service);
    // Sets the communication status later results report; Success until set.
    void set_services_status(Status status);
    // A value makes later results' service lists claim that size; nullopt restores a view of the
    // real services.
    void set_claimed_service_count(std::optional<UINT32> count);
    // While true, each GetGattServicesWithCacheModeAsync call returns a pending query kept for
    // take_held_queries instead of a completed one.
    void hold_service_queries(bool hold);
    // The queries held so far, oldest first; taking them hands them over.
    std::vector<platform::winrt::ComPtr<ServicesQuery>> take_held_queries();
    // A finished services result as a query would answer now.
    platform::winrt::ComPtr<platform::winrt::IGattDeviceServicesResult> services_result();

    void connect();
    void disconnect();
    void change_services();

    // Counts GetGattServicesWithCacheModeAsync calls, held ones included.
    int service_queries() const;
    // Registrations currently held for each event, so a test can check that the code under test
    // unsubscribed.
    std::size_t status_handlers() const;
    std::size_t services_handlers() const;
    // Counts Close calls; Close changes nothing else.
    int closes() const;
    std::uint64_t address() const { return address_; }

    // ---- IBluetoothLEDevice ----
    HRESULT STDMETHODCALLTYPE get_DeviceId(HSTRING*) override;
    HRESULT STDMETHODCALLTYPE get_Name(HSTRING* name) override;
    HRESULT STDMETHODCALLTYPE
    get_GattServices(platform::winrt::IVectorView<platform::winrt::GattDeviceService>**) override;
    HRESULT STDMETHODCALLTYPE
    get_ConnectionStatus(platform::winrt::BluetoothConnectionStatus* status) override;
    HRESULT STDMETHODCALLTYPE get_BluetoothAddress(UINT64* address) override;
    HRESULT STDMETHODCALLTYPE GetGattService(GUID, platform::winrt::IGattDeviceService**) override;
    HRESULT STDMETHODCALLTYPE add_NameChanged(StatusHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_GattServicesChanged(StatusHandler* handler,
                                                      EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_GattServicesChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ConnectionStatusChanged(StatusHandler* handler,
                                                          EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ConnectionStatusChanged(EventRegistrationToken token) override;

    // ---- IBluetoothLEDevice3 ----
    HRESULT STDMETHODCALLTYPE
    get_DeviceAccessInformation(platform::winrt::IDeviceAccessInformation**) override;
    HRESULT STDMETHODCALLTYPE RequestAccessAsync(
        platform::winrt::IAsyncOperation<platform::winrt::DeviceAccessStatus>**) override;
    HRESULT STDMETHODCALLTYPE GetGattServicesAsync(
        platform::winrt::IAsyncOperation<platform::winrt::GattDeviceServicesResult>**) override;
    HRESULT STDMETHODCALLTYPE GetGattServicesWithCacheModeAsync(
        platform::winrt::BluetoothCacheMode mode,
        platform::winrt::IAsyncOperation<platform::winrt::GattDeviceServicesResult>** operation)
        override;
    HRESULT STDMETHODCALLTYPE GetGattServicesForUuidAsync(
        GUID,
        platform::winrt::IAsyncOperation<platform::winrt::GattDeviceServicesResult>**) override;
    HRESULT STDMETHODCALLTYPE GetGattServicesForUuidWithCacheModeAsync(
        GUID, platform::winrt::BluetoothCacheMode,
        platform::winrt::IAsyncOperation<platform::winrt::GattDeviceServicesResult>**) override;

    // ---- IClosable ----
    HRESULT STDMETHODCALLTYPE Close() override;

protected:
    void on_final_release() override;

private:
    using Handlers = std::vector<std::pair<std::int64_t, platform::winrt::ComPtr<StatusHandler>>>;

    void raise(bool services);

    const std::uint64_t address_;
    // Const, so get_Name reads it without the lock.
    const std::wstring name_;
    mutable std::mutex state_mutex_; // guards everything below
    std::vector<platform::winrt::ComPtr<FakeGattDeviceService>> services_;
    Status services_status_ = Status::Success;
    std::optional<UINT32> claimed_count_;
    bool hold_queries_ = false;
    // Pending queries handed out while held, oldest first, until take_held_queries moves them out.
    std::vector<platform::winrt::ComPtr<ServicesQuery>> held_;
    platform::winrt::BluetoothConnectionStatus status_ =
        platform::winrt::BluetoothConnectionStatus::Connected;
    Handlers status_handlers_;
    Handlers services_handlers_;
    // Shared by both events and starting at 1, so no two registrations get the same token.
    std::int64_t next_token_ = 1;
    int queries_ = 0;
    int closes_ = 0;
};

} // namespace ffbtest::winrt
