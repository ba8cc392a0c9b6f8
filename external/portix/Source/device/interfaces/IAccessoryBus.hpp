#pragma once

#include "core/IJobQueueAccess.hpp"
#include "core/Producer.hpp"

#include <string>

namespace portix {

// The bus of the accessories (sub-devices) a device carries. The features
// that learn of accessories announce them here, and listen for the bus's
// request to announce them all again.
class IIAccessoryBus {
public:
    virtual ~IIAccessoryBus() = default;

    // Adds, replaces, reconnects or withdraws the accessory of `slot`. An
    // accessory is the same one while its product id, name and report size
    // stay equal. `kind` 0 makes a plain accessory, 1 a bridge sub-device,
    // any other value none.
    virtual void set_subdevice_present(int slot, bool present, bool connected, int product_id,
                                       std::string name, int report_size, int kind) = 0;
    // Whether the slot holds an accessory that is connected now.
    virtual bool subdevice_connected(int slot) = 0;

    class Reenumerate {
    public:
        // Announce every accessory again.
        virtual void onReenumerate() {}
        virtual ~Reenumerate() = default;
    };
};

class IAccessoryBus : public IIAccessoryBus,
                      public Producer<IIAccessoryBus::Reenumerate>,
                      public virtual IJobQueueAccess {
public:
    ~IAccessoryBus() override = default;
};

} // namespace portix
