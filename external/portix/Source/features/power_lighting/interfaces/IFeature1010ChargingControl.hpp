#pragma once

#include <cstdint>

namespace portix {

// Charging control (0x1010): one control byte, read and written.
class IFeature1010ChargingControl {
public:
    virtual ~IFeature1010ChargingControl() = default;
    virtual bool GetChargingControl(std::uint8_t& value) = 0;
    virtual bool SetChargingControl(std::uint8_t value) = 0;
};

} // namespace portix
