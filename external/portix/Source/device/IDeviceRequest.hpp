#pragma once

// The view of a queued device request that the device's queue, write thread
// and report routing work with.

#include <memory>
#include <string>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"

namespace portix {

class DeviceRequest;

class IRequestControl {
public:
    virtual ~IRequestControl() = default;
    // Waits for completion; true when the request succeeded, else false with
    // the reason in the thread's last error. Never throws.
    virtual bool wait() = 0;
    // The first 32 request bytes as upper-case hex pairs separated by blanks.
    virtual std::string describe() = 0;
};

class IDeviceRequest : public IRequestControl {
public:
    virtual const std::vector<Byte>& request_bytes() = 0;
    virtual bool error_from_response() = 0;
    virtual std::vector<Byte>& response_buffer(unsigned size) = 0;
    virtual std::vector<Byte>& response() = 0;
    virtual std::vector<Byte> response_payload() = 0;
    virtual bool mark_taken() = 0;
    virtual int state() = 0;
    virtual bool taken() = 0;
    virtual bool completed() = 0;
    virtual std::shared_ptr<DeviceRequest> shared_from_this() = 0;
    virtual future<std::vector<Byte>> response_future() = 0;
};

} // namespace portix
