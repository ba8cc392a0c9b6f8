#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// Firmware-update control, second form (0x00C1): the control state and a mode
// request with four parameter bytes.
class IIFeature00c1DFUControl {
public:
    // Declared for subscribers; this form raises no event.
    class ConfigReport {
    public:
        virtual ~ConfigReport() = default;
    };

    virtual ~IIFeature00c1DFUControl() = default;
};

class IFeature00c1DFUControl : public IIFeature00c1DFUControl,
                               public Producer<IIFeature00c1DFUControl::ConfigReport> {
public:
    ~IFeature00c1DFUControl() override = default;
    // State byte 1 of the device.
    virtual bool GetDfuControl(std::uint32_t& state) = 0;
    virtual bool SetDfuControl(std::uint8_t p0, std::uint8_t p1, std::uint8_t p2,
                               std::uint8_t p3) = 0;
};

} // namespace portix
