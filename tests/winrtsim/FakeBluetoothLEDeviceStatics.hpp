#pragma once

#include "tests/winrtsim/FakeBluetoothLEDevice.hpp"
#include "tests/winrtsim/FakeDeviceStatics.hpp"

namespace ffbtest::winrt {

// The LE device factory of the simulated runtime.
class FakeBluetoothLEDeviceStatics final
    : public FakeDeviceStatics<platform::winrt::IBluetoothLEDeviceStatics,
                               platform::winrt::BluetoothLEDevice,
                               platform::winrt::IBluetoothLEDevice, FakeBluetoothLEDevice> {};

} // namespace ffbtest::winrt
