#pragma once

#include <windows.h>

#include <cfgmgr32.h>

#include <functional>
#include <span>

namespace Norv {

// The few device-tree operations that driver registration needs.
class IDeviceTree {
public:
    // One device of a listing; valid only while it is being visited.
    class Device {
    public:
        // The device's hardware ids as the system returned them: NUL-separated
        // strings, normally closed by an empty one, but the data may also end
        // without any terminator.
        virtual std::span<const wchar_t> hardware_ids() const = 0;
        // Removes the device from the system, so that it is installed afresh
        // when the tree is enumerated again.
        virtual bool remove() = 0;

    protected:
        ~Device() = default;
    };

    virtual ~IDeviceTree() = default;

    // Visits every device of every class, present or not, whose hardware ids
    // could be read (device_class only names the listing). False when the
    // listing cannot be made.
    virtual bool for_each_device(const GUID& device_class,
                                 const std::function<void(Device&)>& visit) = 0;

    // Enumerates the device tree again from its root.
    virtual CONFIGRET reenumerate() = 0;
};

} // namespace Norv
