#pragma once

#include "core/IJobQueueAccess.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace portix {

class IHardwareDevice;
class IHardwareBus;

// Knows which hardware devices are present on one kind of transport and
// announces their arrival and removal.
class IIHardwareBus {
public:
    virtual ~IIHardwareBus() = default;

    // The devices present now; an empty list with the thread's last error set
    // when listing failed.
    virtual std::vector<std::shared_ptr<IHardwareDevice>> devices() = 0;
    virtual std::uint64_t reserved() { return 0; }
    // Completes when the bus knows its devices.
    virtual future<void> enumerate_async() { return make_ready_future(); }
    virtual shared_future<void> enumerated() { return {}; }
    virtual void set_enumerated(shared_future<void>) {}
    virtual std::vector<std::shared_ptr<IHardwareBus>> bluetooth_buses() { return {}; }
    // Directory in which the bus may keep files, ending in a slash.
    virtual void set_persist(std::string) {}
    // True when the devices of this bus must be merged per physical device.
    virtual bool needs_combining() { return false; }
    virtual std::vector<std::shared_ptr<IHardwareBus>> ble_buses() { return {}; }
    virtual void refresh() {}

    class PlugUnplug {
    public:
        // A fresh, not yet opened device.
        virtual void onPlug(std::shared_ptr<IHardwareDevice>) {}
        // Carries the identity of the device that left; match it by id().
        virtual void onUnplug(std::shared_ptr<IHardwareDevice>) {}
        // True when the system is about to suspend, false when it resumed.
        virtual void onPowerChange(bool /*suspending*/) {}
        virtual ~PlugUnplug() = default;
    };
};

class IHardwareBus : public IIHardwareBus,
                     public Producer<IIHardwareBus::PlugUnplug>,
                     public virtual IJobQueueAccess {
public:
    ~IHardwareBus() override = default;
};

// A bus attached to the Windows HID bus that follows the HID bus's device
// notifications instead of owning a window of its own.
class IHardwareSecondaryBus : public IHardwareBus {
public:
    // `header` points at the DEV_BROADCAST_HDR of the message, possibly null.
    virtual void on_device_change(unsigned /*event*/, void* /*header*/) {}
};

} // namespace portix
