/*
 * Implements the LE device fake: scripting calls set services, status and query behaviour under
 * state_mutex_, and the runtime calls read that state. A services query snapshots the services,
 * the communication status and any claimed count into a result wrapped in an already completed
 * operation, or, while queries are held, hands out a pending operation that the test later takes
 * with take_held_queries and finishes itself. connect, disconnect and change_services raise their
 * event by invoking a copy of the matching handler list outside the lock. Final release drops
 * every service, held query and handler reference the device keeps.
 */
#include "tests/winrtsim/FakeBluetoothLEDevice.hpp"

#include "tests/winrtsim/FakeClaimedSizeView.hpp"
#include "tests/winrtsim/FakeGattDeviceServicesResult.hpp"
#include "tests/winrtsim/FakeVectorView.hpp"

#include "Windows/winrt/WinRTString.hpp"

#include <utility>

namespace ffbtest::winrt {

namespace rt = platform::winrt;

FakeBluetoothLEDevice::FakeBluetoothLEDevice(std::uint64_t address, std::wstring name)
    : address_(address), name_(std::move(name)) {}

void FakeBluetoothLEDevice::add(rt::ComPtr<FakeGattDeviceService> service) {
    std::lock_guard lock(state_mutex_);
    services_.push_back(std::move(service));
}

void FakeBluetoothLEDevice::set_services_status(Status status) {
    std::lock_guard lock(state_mutex_);
    services_status_ = status;
}

void FakeBluetoothLEDevice::set_claimed_service_count(std::optional<UINT32> count) {
    std::lock_guard lock(state_mutex_);
    // An empty optional makes results use an ordinary view; a count makes them claim that size
    // whatever the real number of services.
    claimed_count_ = count;
}

void FakeBluetoothLEDevice::hold_service_queries(bool hold) {
    std::lock_guard lock(state_mutex_);
    // Only later queries are affected; queries already held stay in held_ until taken.
    hold_queries_ = hold;
}

std::vector<rt::ComPtr<FakeBluetoothLEDevice::ServicesQuery>>
FakeBluetoothLEDevice::take_held_queries() {
    std::lock_guard lock(state_mutex_);
    // Swapping in an empty vector means a second call returns only queries held after the first.
    return std::exchange(held_, {});
}

rt::ComPtr<rt::IGattDeviceServicesResult> FakeBluetoothLEDevice::services_result() {
    std::vector<rt::ComPtr<rt::IGattDeviceService>> items;
    Status status{};
    std::optional<UINT32> claimed;
    {
        std::lock_guard lock(state_mutex_);
        // Each service becomes a runtime-interface reference owned by the result, so later add
        // calls do not change a result already built.
        for (const auto& service : services_) {
            items.emplace_back(service);
        }
        status = services_status_;
        claimed = claimed_count_;
    }
    ComPtr<rt::IVectorView<rt::GattDeviceService>> list;
    // For example two services with a claimed count of 3: get_Size reports 3 and GetAt(2) fails
    // with the bounds error.
    if (claimed) {
        list = make_fake<FakeClaimedSizeView<rt::GattDeviceService>>(std::move(items), *claimed);
    } else {
        list = make_fake<FakeVectorView<rt::GattDeviceService>>(std::move(items));
    }
    return make_fake<FakeGattDeviceServicesResult>(status, list);
}

void FakeBluetoothLEDevice::connect() {
    {
        std::lock_guard lock(state_mutex_);
        status_ = rt::BluetoothConnectionStatus::Connected;
    }
    raise(false);
}

void FakeBluetoothLEDevice::disconnect() {
    {
        std::lock_guard lock(state_mutex_);
        status_ = rt::BluetoothConnectionStatus::Disconnected;
    }
    raise(false);
}

void FakeBluetoothLEDevice::change_services() {
    raise(true);
}

void FakeBluetoothLEDevice::raise(bool services) {
    Handlers targets;
    {
        std::lock_guard lock(state_mutex_);
        // true selects the GattServicesChanged list, false the ConnectionStatusChanged list; the
        // copy keeps handlers alive and lets them call back into the device without deadlocking on
        // the mutex.
        targets = services ? services_handlers_ : status_handlers_;
    }
    for (const auto& entry : targets) {
        entry.second->Invoke(this, nullptr);
    }
}

int FakeBluetoothLEDevice::service_queries() const {
    std::lock_guard lock(state_mutex_);
    return queries_;
}

std::size_t FakeBluetoothLEDevice::status_handlers() const {
    std::lock_guard lock(state_mutex_);
    return status_handlers_.size();
}

std::size_t FakeBluetoothLEDevice::services_handlers() const {
    std::lock_guard lock(state_mutex_);
    return services_handlers_.size();
}

int FakeBluetoothLEDevice::closes() const {
    std::lock_guard lock(state_mutex_);
    return closes_;
}

// ---- IBluetoothLEDevice ----

HRESULT FakeBluetoothLEDevice::get_DeviceId(HSTRING*) {
    return E_NOTIMPL;
}

HRESULT FakeBluetoothLEDevice::get_Name(HSTRING* name) {
    *name = portix::WinRTString(name_).release();
    return S_OK;
}

HRESULT FakeBluetoothLEDevice::get_GattServices(rt::IVectorView<rt::GattDeviceService>**) {
    return E_NOTIMPL;
}

HRESULT FakeBluetoothLEDevice::get_ConnectionStatus(rt::BluetoothConnectionStatus* status) {
    std::lock_guard lock(state_mutex_);
    *status = status_;
    return S_OK;
}

HRESULT FakeBluetoothLEDevice::get_BluetoothAddress(UINT64* address) {
    *address = address_;
    return S_OK;
}

HRESULT FakeBluetoothLEDevice::GetGattService(GUID, rt::IGattDeviceService**) {
    return E_NOTIMPL;
}
HRESULT FakeBluetoothLEDevice::add_NameChanged(StatusHandler*, EventRegistrationToken*) {
    return E_NOTIMPL;
}
HRESULT FakeBluetoothLEDevice::remove_NameChanged(EventRegistrationToken) {
    return E_NOTIMPL;
}

HRESULT FakeBluetoothLEDevice::add_GattServicesChanged(StatusHandler* handler,
                                                       EventRegistrationToken* token) {
    std::lock_guard lock(state_mutex_);
    // next_token_ is shared with ConnectionStatusChanged, so tokens are unique across both events
    // and a token from one list never removes an entry of the other.
    token->value = next_token_++;
    services_handlers_.emplace_back(token->value, handler);
    return S_OK;
}

HRESULT FakeBluetoothLEDevice::remove_GattServicesChanged(EventRegistrationToken token) {
    std::lock_guard lock(state_mutex_);
    // An unknown token matches nothing and the call still returns S_OK.
    std::erase_if(services_handlers_, [&](const auto& e) { return e.first == token.value; });
    return S_OK;
}

HRESULT FakeBluetoothLEDevice::add_ConnectionStatusChanged(StatusHandler* handler,
                                                           EventRegistrationToken* token) {
    std::lock_guard lock(state_mutex_);
    token->value = next_token_++;
    status_handlers_.emplace_back(token->value, handler);
    return S_OK;
}

HRESULT FakeBluetoothLEDevice::remove_ConnectionStatusChanged(EventRegistrationToken token) {
    std::lock_guard lock(state_mutex_);
    std::erase_if(status_handlers_, [&](const auto& e) { return e.first == token.value; });
    return S_OK;
}

// ---- IBluetoothLEDevice3 ----

HRESULT FakeBluetoothLEDevice::get_DeviceAccessInformation(rt::IDeviceAccessInformation**) {
    return E_NOTIMPL;
}
HRESULT FakeBluetoothLEDevice::RequestAccessAsync(rt::IAsyncOperation<rt::DeviceAccessStatus>**) {
    return E_NOTIMPL;
}
HRESULT
FakeBluetoothLEDevice::GetGattServicesAsync(rt::IAsyncOperation<rt::GattDeviceServicesResult>**) {
    return E_NOTIMPL;
}

HRESULT FakeBluetoothLEDevice::GetGattServicesWithCacheModeAsync(
    rt::BluetoothCacheMode, rt::IAsyncOperation<rt::GattDeviceServicesResult>** operation) {
    bool hold = false;
    {
        std::lock_guard lock(state_mutex_);
        // Every call is counted, held or not; the cache mode is ignored.
        ++queries_;
        hold = hold_queries_;
    }
    if (hold) {
        // The pending operation stays Started until the test completes, fails or cancels it.
        auto pending = make_fake<ServicesQuery>();
        {
            std::lock_guard lock(state_mutex_);
            // held_ keeps one reference and Detach gives the caller the other, so the query
            // outlives whichever side lets go first.
            held_.push_back(pending);
        }
        *operation = pending.Detach();
        return S_OK;
    }
    *operation = completed_operation<rt::GattDeviceServicesResult>(services_result()).Detach();
    return S_OK;
}

HRESULT FakeBluetoothLEDevice::GetGattServicesForUuidAsync(
    GUID, rt::IAsyncOperation<rt::GattDeviceServicesResult>**) {
    return E_NOTIMPL;
}
HRESULT FakeBluetoothLEDevice::GetGattServicesForUuidWithCacheModeAsync(
    GUID, rt::BluetoothCacheMode, rt::IAsyncOperation<rt::GattDeviceServicesResult>**) {
    return E_NOTIMPL;
}

HRESULT FakeBluetoothLEDevice::Close() {
    std::lock_guard lock(state_mutex_);
    ++closes_;
    return S_OK;
}

void FakeBluetoothLEDevice::on_final_release() {
    std::lock_guard lock(state_mutex_);
    // Clearing here releases the device's references to services, held queries and handlers; held
    // queries the caller still holds stay pending.
    services_.clear();
    held_.clear();
    status_handlers_.clear();
    services_handlers_.clear();
}

} // namespace ffbtest::winrt
