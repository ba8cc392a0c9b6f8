#pragma once

// Axis mapping (0x8132): which input drives each of the wheel's reported axes.

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

class IIFeature8132AxisMapping {
public:
    struct AxisInfo {
        std::uint8_t byte0 = 0;
        std::uint8_t byte1 = 0;
        std::uint32_t byte3 = 0; // answer byte 3, declared before byte 2
        std::uint8_t byte2 = 0;
        std::uint16_t word45 = 0;
    };

    class Event {
    public:
        virtual void OnReportAxisUpdated(std::uint8_t /*axis*/, std::uint8_t /*mapping*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature8132AxisMapping() = default;
    // The out-pointers must not be null. A rejected answer gives false with
    // the last error left at Success.
    virtual bool getInfo(std::uint8_t* info) = 0;
    virtual bool getAxisInfo(std::uint8_t axis, AxisInfo* info) = 0;
    virtual bool getAxisMapping(std::uint8_t axis, std::uint8_t* mapping) = 0;
    virtual bool setAxisMapping(std::uint8_t axis, std::uint8_t mapping) = 0;
};

class IFeature8132AxisMapping : public IIFeature8132AxisMapping,
                                public Producer<IIFeature8132AxisMapping::Event> {
public:
    ~IFeature8132AxisMapping() override = default;
};

} // namespace portix
