#pragma once

#include "core/Producer.hpp"

namespace portix {

// Firmware-update control, first form (0x00C0): one request that asks the
// device to enter its firmware-update mode.
class IIFeature00c0DFUControl {
public:
    // The mode request of another program, echoed by the device.
    class ConfigReport {
    public:
        virtual void onCookieSet(unsigned int /*softwareId*/, unsigned short /*cookie*/) {}
        virtual ~ConfigReport() = default;
    };

    virtual ~IIFeature00c0DFUControl() = default;
};

class IFeature00c0DFUControl : public IIFeature00c0DFUControl,
                               public Producer<IIFeature00c0DFUControl::ConfigReport> {
public:
    ~IFeature00c0DFUControl() override = default;
    virtual bool SetDfuControl() = 0;
};

} // namespace portix
