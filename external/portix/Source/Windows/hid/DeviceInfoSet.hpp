#pragma once

#include "Windows/hid/IWin32System.hpp"

namespace portix {

// Owns a device-information set and destroys it however the caller leaves.
class DeviceInfoSet {
public:
    DeviceInfoSet(IWin32System& system, HDEVINFO set) : system_(system), set_(set) {}
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    ~DeviceInfoSet() {
        if (valid()) {
            system_.SetupDiDestroyDeviceInfoList(set_);
        }
    }
    bool valid() const { return set_ != INVALID_HANDLE_VALUE && set_ != nullptr; }
    HDEVINFO get() const { return set_; }

private:
    IWin32System& system_;
    HDEVINFO set_;
};

} // namespace portix
