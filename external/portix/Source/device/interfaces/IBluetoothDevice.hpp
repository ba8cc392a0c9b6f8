#pragma once

#include "core/IJobQueueAccess.hpp"
#include "core/Producer.hpp"

#include <memory>
#include <string>

namespace portix {

class IBluetoothBus;

// One Bluetooth device (classic or LE) known to a Bluetooth stack: its
// connection state, the radio it is reached through and its pairing.
// "unknown" as a radio means a radio not identified yet (any radio).
class IIBluetoothDevice {
public:
    virtual ~IIBluetoothDevice() = default;

    virtual bool is_connected() = 0;
    // The radio through which the device is connected, empty when it is not
    // connected. `device_path` and `kind` help to resolve "unknown"; kind 6
    // asks for no resolution.
    virtual std::string radio_path(std::string device_path, unsigned kind) = 0;
    // False when the stack could not be asked (reason in the last error).
    // Empties `radio` when the radio no longer remembers the pairing.
    virtual bool verify_pairing(std::string& radio) = 0;
    // Whether the radio is present; "unknown" asks whether any radio is.
    virtual bool has_radio(std::string radio) = 0;
    // 2 classic Bluetooth, 3 Bluetooth LE.
    virtual int transport() = 0;
    virtual std::string name() = 0;
    virtual bool reserved() { return true; }
    virtual std::weak_ptr<IBluetoothBus> bus() = 0;
    // The device's address as text.
    virtual std::string id() = 0;

    class BtConnect {
    public:
        virtual void onBtConnect(std::string /*radio*/) {}
        virtual void onBtPairingUpdate(std::string /*radio*/) {}
        virtual void onBtDisconnect() {}
        virtual ~BtConnect() = default;
    };

    // Raised on the stack's own thread, ahead of BtConnect, for the few
    // users that must know at once.
    class BtFastConnect {
    public:
        virtual void onBtFastConnect(std::string /*radio*/) {}
        virtual void onBtFastDisconnect() {}
        virtual ~BtFastConnect() = default;
    };

    class BtUnpair {
    public:
        virtual void onBtUnpair(std::string /*radio*/) {}
        virtual ~BtUnpair() = default;
    };
};

class IBluetoothDevice : public IIBluetoothDevice,
                         public Producer<IIBluetoothDevice::BtConnect>,
                         public Producer<IIBluetoothDevice::BtFastConnect>,
                         public Producer<IIBluetoothDevice::BtUnpair>,
                         public virtual IJobQueueAccess {
public:
    ~IBluetoothDevice() override = default;
};

} // namespace portix
