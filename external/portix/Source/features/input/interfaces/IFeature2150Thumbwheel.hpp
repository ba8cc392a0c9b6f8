#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// Thumbwheel (0x2150): the thumbwheel's information record, its reporting
// mode, its movement events and the reporting other software sets.
class IIFeature2150Thumbwheel {
public:
    class Event {
    public:
        virtual void OnThumbwheelEvent(std::uint16_t, unsigned int, std::uint8_t, bool, bool,
                                       bool) {}
        virtual void OnThumbwheelReportingChanged(unsigned int /*softwareId*/,
                                                  std::uint8_t /*mode*/, bool /*flag0*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature2150Thumbwheel() = default;
    virtual bool GetThumbwheelInfo(std::uint16_t* value0, std::uint16_t* value1, bool* flag,
                                   bool* capability0, bool* capability1, bool* capability2,
                                   bool* capability3, std::uint16_t* value2) = 0;
    // With a mode output, a mode byte other than 0 or 1 fails the call.
    virtual bool GetThumbwheelReporting(std::uint8_t* mode, bool* flag0, bool* flag1,
                                        bool* flag2) = 0;
    // Claims the device's configuration first.
    virtual bool SetThumbwheelReporting(std::uint8_t mode, bool flag0) = 0;
};

class IFeature2150Thumbwheel : public IIFeature2150Thumbwheel,
                               public Producer<IIFeature2150Thumbwheel::Event> {
public:
    ~IFeature2150Thumbwheel() override = default;
};

} // namespace portix
