#pragma once

#include <cstdint>
#include <vector>

namespace portix {

// Adjustable DPI (0x2201): the sensors' supported DPI values and their
// current and default DPI. From feature version 2 on, setting a DPI carries a
// fourth byte. Outputs are required.
class IFeature2201AdjustableDPI {
public:
    virtual ~IFeature2201AdjustableDPI() = default;
    virtual bool GetSensorCount(unsigned int& count) = 0;
    // The supported values in the device's order; `step` is the last step
    // entry, 0 without one.
    virtual bool GetSensorDpiList(std::vector<std::uint16_t>& list, unsigned int& step,
                                  std::uint8_t sensor) = 0;
    virtual bool GetSensorDpi(std::uint16_t& dpi, std::uint8_t sensor) = 0;
    virtual bool GetDefaultSensorDpi(std::uint16_t& dpi, std::uint8_t sensor) = 0;
    virtual bool SetSensorDpi(std::uint16_t dpi, std::uint8_t sensor, std::uint8_t fourth) = 0;
    // Clamps `dpi` to the first and last entries of the sensor's list first.
    virtual bool SetSensorDpiInRange(std::uint16_t dpi, std::uint8_t sensor,
                                     std::uint8_t fourth) = 0;
};

} // namespace portix
