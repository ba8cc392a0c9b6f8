#pragma once
#include "legacy_driver/devices/kinds/CVWheelDevice.hpp"

// Low-resolution wheels: springs and dampers are computed on the host.
class CVLowResWheelDevice : public CVWheelDevice {
protected:
    using CVWheelDevice::CVWheelDevice;
    ConditionFamily Conditions() const override { return ConditionFamily::LowResWheel; }
};
