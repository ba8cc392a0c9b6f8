/*
 * Declares the classic Bluetooth device fake: the address given at construction, a connection
 * status that starts as Connected, and ConnectionStatusChanged registrations, with counters the
 * test reads back. Only the address, the status, that event and Close are answered; every other
 * device getter and event returns E_NOTIMPL without writing its output. connect and disconnect are
 * how a test moves the status and raises the event.
 */
#pragma once

#include "tests/winrtsim/FakeObject.hpp"

#include "platform/WinRTBluetooth.hpp"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace ffbtest::winrt {

// A classic Bluetooth device as the runtime hands it out: its address and
// connection status, with ConnectionStatusChanged raised by connect and
// disconnect.
class FakeBluetoothClassicDevice final
    : public FakeObject<platform::winrt::IBluetoothDevice, platform::winrt::IClosable> {
public:
    using StatusHandler =
        platform::winrt::ITypedEventHandler<platform::winrt::BluetoothDevice, IInspectable*>;

    explicit FakeBluetoothClassicDevice(std::uint64_t address) : address_(address) {}

    void connect();
    void disconnect();
    // Registrations held now; removal by token and final release lower it, so a test can check
    // that the code under test unsubscribed.
    std::size_t status_handlers() const;
    // Counts Close calls; Close changes no other state.
    int closes() const;
    std::uint64_t address() const { return address_; }

    HRESULT STDMETHODCALLTYPE get_DeviceId(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_HostName(platform::winrt::IHostName**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Name(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    get_ClassOfDevice(platform::winrt::IBluetoothClassOfDevice**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_SdpRecords(IInspectable**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RfcommServices(IInspectable**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    get_ConnectionStatus(platform::winrt::BluetoothConnectionStatus* status) override;
    // address_ is const, so it is read without taking state_mutex_.
    HRESULT STDMETHODCALLTYPE get_BluetoothAddress(UINT64* address) override {
        *address = address_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NameChanged(StatusHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_SdpRecordsChanged(StatusHandler*,
                                                    EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_SdpRecordsChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_ConnectionStatusChanged(StatusHandler* handler,
                                                          EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ConnectionStatusChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE Close() override;

protected:
    void on_final_release() override;

private:
    void raise();

    const std::uint64_t address_;
    mutable std::mutex state_mutex_; // guards everything below
    platform::winrt::BluetoothConnectionStatus status_ =
        platform::winrt::BluetoothConnectionStatus::Connected;
    // Token and handler pairs in registration order, which is the order raise calls them.
    std::vector<std::pair<std::int64_t, ComPtr<StatusHandler>>> handlers_;
    // Starts at 1 and only grows, so each add gets a token not handed out before by this device.
    std::int64_t next_token_ = 1;
    int closes_ = 0;
};

} // namespace ffbtest::winrt
