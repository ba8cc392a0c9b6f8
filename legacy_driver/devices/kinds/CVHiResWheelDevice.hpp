#pragma once
#include "legacy_driver/devices/kinds/CVWheelDevice.hpp"

// High-resolution wheels: native springs; native dampers except on the
// Ostrand wheel, whose dampers are computed on the host.
class CVHiResWheelDevice : public CVWheelDevice {
public:
    HRESULT SendConfig(uint32_t centringStrength, uint32_t /*centringEnabled*/) override {
        return SendConfig14F5(centringStrength);
    }

protected:
    using CVWheelDevice::CVWheelDevice;
    ConditionFamily Conditions() const override;
};
