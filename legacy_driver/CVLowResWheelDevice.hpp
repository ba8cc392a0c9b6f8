#pragma once
#include "legacy_driver/CVWheelDevice.hpp"

// Low-resolution wheels: springs and dampers are computed on the host.
class CVLowResWheelDevice : public CVWheelDevice {
protected:
    using CVWheelDevice::CVWheelDevice;
    NewEffect MakeEffect(uint32_t type) override;
};
