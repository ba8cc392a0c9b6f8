/*
 * Wraps the two Bluetooth device factories so that GetDeviceSelector answers with a fixed text,
 * while every device lookup goes to the wrapped factory unchanged, with its results and errors.
 */
#include "tests/winrtsim/FakeDeviceSelectors.hpp"

#include "Windows/winrt/WinRTString.hpp"

namespace ffbtest::winrt {

namespace rt = platform::winrt;

namespace {

// A null out pointer is the only failure; otherwise the caller receives a new HSTRING with the
// fixed text.
HRESULT hand_out(const wchar_t* text, HSTRING* selector) {
    if (selector == nullptr) {
        return E_POINTER;
    }
    *selector = portix::WinRTString(text).release();
    return S_OK;
}

} // namespace

HRESULT
SelectingLEDeviceStatics::FromIdAsync(HSTRING id,
                                      rt::IAsyncOperation<rt::BluetoothLEDevice>** operation) {
    // Forwarded with no checks of its own, so the wrapped factory alone decides what happens for a
    // bad id or a null operation pointer.
    return inner_->FromIdAsync(id, operation);
}
HRESULT SelectingLEDeviceStatics::FromBluetoothAddressAsync(
    UINT64 address, rt::IAsyncOperation<rt::BluetoothLEDevice>** operation) {
    return inner_->FromBluetoothAddressAsync(address, operation);
}
HRESULT SelectingLEDeviceStatics::GetDeviceSelector(HSTRING* selector) {
    return hand_out(kLeSelector, selector);
}

HRESULT SelectingDeviceStatics::FromIdAsync(HSTRING id,
                                            rt::IAsyncOperation<rt::BluetoothDevice>** operation) {
    return inner_->FromIdAsync(id, operation);
}
HRESULT
SelectingDeviceStatics::FromHostNameAsync(rt::IHostName* host_name,
                                          rt::IAsyncOperation<rt::BluetoothDevice>** operation) {
    return inner_->FromHostNameAsync(host_name, operation);
}
HRESULT SelectingDeviceStatics::FromBluetoothAddressAsync(
    UINT64 address, rt::IAsyncOperation<rt::BluetoothDevice>** operation) {
    return inner_->FromBluetoothAddressAsync(address, operation);
}
HRESULT SelectingDeviceStatics::GetDeviceSelector(HSTRING* selector) {
    return hand_out(kClassicSelector, selector);
}

} // namespace ffbtest::winrt
