#pragma once

namespace portix {

// Device reset (0x1802): restarts the device.
class IFeature1802DeviceReset {
public:
    virtual ~IFeature1802DeviceReset() = default;
    // Waits for the request; a failure only leaves the thread's last error.
    virtual void Reset() = 0;
};

} // namespace portix
