#pragma once
#include "legacy_driver/devices/CVDevice.hpp"

// Holds a virtual device's mutex for a scope.
class DeviceLock {
public:
    explicit DeviceLock(CVDevice& device) : m_device(device) { m_device.Lock(INFINITE); }
    ~DeviceLock() { m_device.Unlock(); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    CVDevice& m_device;
};
