#pragma once

#include "device/interfaces/IHardwareBus.hpp"

namespace portix {

// The Windows Runtime's Bluetooth LE bus as the Windows HID bus holds it: its
// only Bluetooth LE bus while it exists. Its devices hold it strongly, so the
// HID bus ends its watching before letting go of it.
class IRuntimeBluetoothBus : public IHardwareBus {
public:
    ~IRuntimeBluetoothBus() override = default;

    // Removes every runtime registration and forgets the plugged devices
    // without telling anyone.
    virtual void stop_watching() = 0;
};

} // namespace portix
