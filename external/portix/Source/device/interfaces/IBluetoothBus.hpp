#pragma once

#include "core/IJobQueueAccess.hpp"
#include "core/Producer.hpp"

#include <memory>
#include <string>

namespace portix {

class IBluetoothDevice;

// Follows the Bluetooth radios of a Bluetooth stack and the devices paired
// through them. It carries no reports: those travel over the devices' HID or
// GATT transports.
class IIBluetoothBus {
public:
    virtual ~IIBluetoothBus() = default;

    // The Bluetooth device behind a hardware device's id (its lower-case
    // device path); empty when the stack knows none.
    virtual std::shared_ptr<IBluetoothDevice> device(std::string key) = 0;
    // One WM_DEVICECHANGE message of the Windows HID bus's window; `header`
    // points at its DEV_BROADCAST_HDR, possibly null.
    virtual void on_device_change(unsigned /*event*/, const void* /*header*/) {}

    // Radios are named by their interface path in lower-case UTF-8. The bus
    // raises the internal events to itself and passes them on as the
    // external ones once it has dealt with the radio.
    class RadioArrivalRemovalInternal {
    public:
        virtual void onRadioArrival(std::string /*radio*/) {}
        virtual void onRadioRemoval(std::string /*radio*/) {}
        virtual ~RadioArrivalRemovalInternal() = default;
    };

    class RadioArrivalRemovalExternal {
    public:
        virtual void onRadioArrival(std::string /*radio*/) {}
        virtual void onRadioRemoval(std::string /*radio*/) {}
        virtual ~RadioArrivalRemovalExternal() = default;
    };
};

class IBluetoothBus : public IIBluetoothBus,
                      public Producer<IIBluetoothBus::RadioArrivalRemovalInternal>,
                      public Producer<IIBluetoothBus::RadioArrivalRemovalExternal>,
                      public virtual IJobQueueAccess {
public:
    ~IBluetoothBus() override = default;
};

} // namespace portix
