#pragma once

#include "core/IJobQueueAccess.hpp"
#include "core/Producer.hpp"
#include "device/interfaces/ConfigItem.hpp"
#include "device/interfaces/ITimer.hpp"
#include "device/interfaces/TimerClock.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace portix {

class IAccessoryBus;
class IDevice;
class IDeviceManager;

// What a device needs of the device manager that owns it: its internal job
// queue (the IJobQueueAccess executor, on which every job of every device
// runs), the software id for new devices, the active flag and its event, the
// configuration options, sentry events, the device's timers and clocks and the
// accessory bus it may become. The device manager implements it next to its
// public interface; StandardDeviceHost (device/) gives a host the library's
// timers and clocks.
class IIDeviceHost {
public:
    virtual ~IIDeviceHost() = default;

    // The software id new devices take, 1..15.
    virtual int software_id() = 0;
    virtual bool active() = 0;
    // The value of a configuration option (false when unset).
    virtual bool config_value(ConfigItem item) = 0;
    virtual void sentry_event(int severity, int category, std::string text, bool flagged) = 0;
    // A one-shot timer with that id, not armed, counting on timer_clock().
    virtual std::shared_ptr<ITimer> create_timer(int id) = 0;
    // The clock of the device's timers and of its delayed connect.
    virtual std::shared_ptr<TimerClock> timer_clock() = 0;
    // Monotonic time in nanoseconds: the device stamps incoming reports with it
    // and measures quiet periods against it.
    virtual std::int64_t now_ns() = 0;
    // The accessory bus `device` becomes, made by the owner of the buses; a
    // host without buses makes none.
    virtual std::shared_ptr<IAccessoryBus>
    make_accessory_bus(const std::shared_ptr<IDeviceManager>& /*manager*/,
                       const std::shared_ptr<IDevice>& /*device*/) {
        return nullptr;
    }

    class ActiveChanged {
    public:
        virtual void onActiveChanged(bool /*active*/) {}
        virtual ~ActiveChanged() = default;
    };
};

class IDeviceHost : public IIDeviceHost,
                    public Producer<IIDeviceHost::ActiveChanged>,
                    public virtual IJobQueueAccess {
public:
    ~IDeviceHost() override = default;
};

} // namespace portix
