#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Sensor test (0x9001) of the PMW3816 optical sensor: byte values by index,
// five further device functions, and tracking and frame-capture reports.
class IIFeature9001TestPMW3816 {
public:
    class Event {
    public:
        virtual void OnTrackingReport(std::uint16_t, std::uint16_t, std::uint8_t, std::uint8_t,
                                      std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t,
                                      std::uint8_t, std::uint16_t) {}
        // The payload as delivered.
        virtual void OnFrameCaptureReport(std::vector<Byte>) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature9001TestPMW3816() = default;
    virtual bool readValue(Byte index, Byte* value) = 0;
    virtual bool writeValue(Byte index, Byte value) = 0;
    virtual bool sendFunction2() = 0;
    virtual bool sendFunction3() = 0;
    virtual bool sendWord(unsigned short word) = 0;
    virtual bool sendFunction5() = 0;
    virtual bool sendFunction6() = 0;
};

class IFeature9001TestPMW3816 : public IIFeature9001TestPMW3816,
                                public Producer<IIFeature9001TestPMW3816::Event> {
public:
    ~IFeature9001TestPMW3816() override = default;
};

} // namespace portix
