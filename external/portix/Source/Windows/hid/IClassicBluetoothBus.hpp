#pragma once

#include "device/interfaces/IBluetoothBus.hpp"
#include "device/interfaces/IHardwareBus.hpp"

namespace portix {

// The classic Bluetooth bus as the Windows HID bus holds it: listed among its
// bluetooth_buses as a hardware bus (with no devices of its own), and handed
// every device-change message of the HID bus's window through its Bluetooth
// side. The bus itself lives above the HID bus, which knows it only by this.
class IClassicBluetoothBus : public IHardwareBus, public IBluetoothBus {
public:
    ~IClassicBluetoothBus() override = default;
};

} // namespace portix
