#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// ADC measurement (0x1F20): a measurement record (a 16-bit value and four
// flags), one setting byte and, from feature version 4 on, one option. Short
// replies fail without a last error of their own.
class IIFeature1F20ADCMeasurement {
public:
    struct DeviceState {
        std::uint16_t measurement = 0;
        bool flag1 = false;
        bool flag0 = false;
        bool flag2 = false;
        bool flag3 = false;

        friend bool operator==(const DeviceState&, const DeviceState&) = default;
    };

    class Report {
    public:
        virtual void onStatusChange(const DeviceState& /*state*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature1F20ADCMeasurement() = default;
    // A selector above 15 is refused without a request.
    virtual bool GetDeviceState(DeviceState& state, std::uint8_t selector) = 0;
    virtual bool GetSetting(std::uint8_t& value) = 0;
    virtual bool SetSetting(std::uint8_t value) = 0;
    // `option` is written only when bit 0 of the mask says it is there.
    virtual bool GetOptions(std::uint32_t& mask, bool& option) = 0;
    // Only option 1 exists.
    virtual bool SetOption(std::int32_t which, std::uint8_t value) = 0;
};

class IFeature1F20ADCMeasurement : public IIFeature1F20ADCMeasurement,
                                   public Producer<IIFeature1F20ADCMeasurement::Report> {
public:
    ~IFeature1F20ADCMeasurement() override = default;
};

} // namespace portix
