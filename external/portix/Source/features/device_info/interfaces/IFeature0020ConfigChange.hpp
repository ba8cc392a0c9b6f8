#pragma once

#include <cstdint>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Configuration change (0x0020): the 16-bit configuration cookie with which a
// host marks a device as configured by it. Cookie 0: no host configuration.
class IIFeature0020ConfigChange {
public:
    struct GetCookieResponse {
        std::uint16_t cookie = 0;
    };

    // A SetComplete reply that answered no request of this process.
    class ConfigReport {
    public:
        virtual void onCookieSet(unsigned int /*softwareId*/, unsigned short /*cookie*/) {}
        virtual ~ConfigReport() = default;
    };

    virtual ~IIFeature0020ConfigChange() = default;
    virtual future<GetCookieResponse> GetCookie() = 0;
    virtual future<void> SetComplete(unsigned short cookie) = 0;
    // False when the request failed, or (last error CommandResponseTooShort)
    // when the reply has fewer than 2 bytes; `cookie` may be null.
    virtual bool GetCookieSync(unsigned short* cookie) = 0;
    virtual bool SetCompleteSync(unsigned short cookie) = 0;
};

class IFeature0020ConfigChange : public IIFeature0020ConfigChange,
                                 public Producer<IIFeature0020ConfigChange::ConfigReport> {
public:
    ~IFeature0020ConfigChange() override = default;
};

} // namespace portix
