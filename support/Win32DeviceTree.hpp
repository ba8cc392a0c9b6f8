#pragma once

#include "support/IDeviceTree.hpp"

namespace Norv {

// The device tree of this machine, through SetupAPI and the configuration
// manager.
class Win32DeviceTree final : public IDeviceTree {
public:
    bool for_each_device(const GUID& device_class,
                         const std::function<void(Device&)>& visit) override;
    CONFIGRET reenumerate() override;
};

} // namespace Norv
