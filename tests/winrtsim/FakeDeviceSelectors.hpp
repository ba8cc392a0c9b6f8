/*
 * The two wrappers differ only in the factory interface they wrap and the selector text they
 * answer with. Each holds a reference to the factory it wraps from construction until its final
 * release.
 */
#pragma once
// Device-selector answers over the simulated Bluetooth device factories: the
// bus asks both factories for their selectors when it makes its watchers.
// Each wrapper answers GetDeviceSelector with a fixed text and passes every
// other call to the factory it wraps.
#include "platform/WinRTBluetooth.hpp"
#include "tests/winrtsim/FakeObject.hpp"

namespace ffbtest::winrt {

// The two texts differ, so a test reading the selectors a watcher factory was given can tell which
// factory supplied each one by comparing against these constants.
inline constexpr const wchar_t* kLeSelector = L"simulated Bluetooth LE selector";
inline constexpr const wchar_t* kClassicSelector = L"simulated Bluetooth selector";

class SelectingLEDeviceStatics final
    : public FakeObject<platform::winrt::IBluetoothLEDeviceStatics> {
public:
    // The inner factory must not be null, because every lookup calls through it without a check.
    explicit SelectingLEDeviceStatics(ComPtr<platform::winrt::IBluetoothLEDeviceStatics> inner)
        : inner_(std::move(inner)) {}

    HRESULT STDMETHODCALLTYPE FromIdAsync(
        HSTRING id,
        platform::winrt::IAsyncOperation<platform::winrt::BluetoothLEDevice>** operation) override;
    HRESULT STDMETHODCALLTYPE FromBluetoothAddressAsync(
        UINT64 address,
        platform::winrt::IAsyncOperation<platform::winrt::BluetoothLEDevice>** operation) override;
    HRESULT STDMETHODCALLTYPE GetDeviceSelector(HSTRING* selector) override;

protected:
    // Drops the wrapped factory once the last reference to the wrapper is released.
    void on_final_release() override { inner_.Reset(); }

private:
    // Receives every call except GetDeviceSelector.
    ComPtr<platform::winrt::IBluetoothLEDeviceStatics> inner_;
};

// Works like the LE wrapper and also forwards FromHostNameAsync.
class SelectingDeviceStatics final : public FakeObject<platform::winrt::IBluetoothDeviceStatics> {
public:
    explicit SelectingDeviceStatics(ComPtr<platform::winrt::IBluetoothDeviceStatics> inner)
        : inner_(std::move(inner)) {}

    HRESULT STDMETHODCALLTYPE FromIdAsync(
        HSTRING id,
        platform::winrt::IAsyncOperation<platform::winrt::BluetoothDevice>** operation) override;
    HRESULT STDMETHODCALLTYPE FromHostNameAsync(
        platform::winrt::IHostName* host_name,
        platform::winrt::IAsyncOperation<platform::winrt::BluetoothDevice>** operation) override;
    HRESULT STDMETHODCALLTYPE FromBluetoothAddressAsync(
        UINT64 address,
        platform::winrt::IAsyncOperation<platform::winrt::BluetoothDevice>** operation) override;
    HRESULT STDMETHODCALLTYPE GetDeviceSelector(HSTRING* selector) override;

protected:
    // Drops the wrapped factory once the last reference to the wrapper is released.
    void on_final_release() override { inner_.Reset(); }

private:
    ComPtr<platform::winrt::IBluetoothDeviceStatics> inner_;
};

} // namespace ffbtest::winrt
