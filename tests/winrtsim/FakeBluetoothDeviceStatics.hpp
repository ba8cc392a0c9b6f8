/*
 * Gives the simulated runtime's classic device factory: FakeDeviceStatics instantiated for the
 * classic device interfaces and FakeBluetoothClassicDevice, plus FromHostNameAsync, which answers
 * E_NOTIMPL without writing the operation.
 */
#pragma once

#include "tests/winrtsim/FakeBluetoothClassicDevice.hpp"
#include "tests/winrtsim/FakeDeviceStatics.hpp"

namespace ffbtest::winrt {

// The classic device factory of the simulated runtime.
class FakeBluetoothDeviceStatics final
    : public FakeDeviceStatics<platform::winrt::IBluetoothDeviceStatics,
                               platform::winrt::BluetoothDevice, platform::winrt::IBluetoothDevice,
                               FakeBluetoothClassicDevice> {
public:
    HRESULT STDMETHODCALLTYPE FromHostNameAsync(
        platform::winrt::IHostName*,
        platform::winrt::IAsyncOperation<platform::winrt::BluetoothDevice>**) override {
        return E_NOTIMPL;
    }
};

} // namespace ffbtest::winrt
