#pragma once

#include <memory>

#include "core/Producer.hpp"
#include "device/interfaces/IDevice.hpp"

namespace portix {

// Change host (0x1814): the host slots of a device, switching to another
// host, and the per-host cookies a host program keeps there.
class IIFeature1814ChangeHost {
public:
    // Raised by a successful SetCookie of this program.
    class CookieChange {
    public:
        virtual ~CookieChange() = default;
        virtual void onCookieChange(std::shared_ptr<IDevice> /*device*/, short /*host*/,
                                    short /*cookie*/) {}
    };

    virtual ~IIFeature1814ChangeHost() = default;
    virtual bool GetHostInfo(short* info0, short* info1, short* info2) = 0;
    virtual bool SwitchHost(short host, bool waitForReply) = 0;
    // `*count` is the capacity of `cookies` on the way in and the number of
    // cookies written on the way out. Fails without a last error of its own
    // when the caller gives no room or less room than the device's answer.
    virtual bool GetCookies(short* count, short* cookies) = 0;
    virtual bool SetCookie(short host, short cookie) = 0;
};

class IFeature1814ChangeHost : public IIFeature1814ChangeHost,
                               public Producer<IIFeature1814ChangeHost::CookieChange> {
public:
    ~IFeature1814ChangeHost() override = default;
};

} // namespace portix
