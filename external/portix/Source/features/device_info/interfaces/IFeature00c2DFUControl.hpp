#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// Firmware-update control, third form (0x00C2): whether the device is in its
// firmware-update mode, and a mode request sent without waiting for a reply.
class IIFeature00c2DFUControl {
public:
    // Declared for subscribers; this form raises no event.
    class ConfigReport {
    public:
        virtual ~ConfigReport() = default;
    };

    virtual ~IIFeature00c2DFUControl() = default;
};

class IFeature00c2DFUControl : public IIFeature00c2DFUControl,
                               public Producer<IIFeature00c2DFUControl::ConfigReport> {
public:
    ~IFeature00c2DFUControl() override = default;
    // Failure code 1 for a failed request, 2 for a short reply.
    virtual bool GetDfuControl(bool& enabled) = 0;
    virtual bool SetDfuControl(std::uint8_t p0, std::uint8_t p1) = 0;
};

} // namespace portix
