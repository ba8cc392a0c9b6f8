#pragma once

#include <cstdint>
#include <vector>

#include "core/Producer.hpp"

namespace portix {

// RPM indicator (0x807A): the row of LEDs that shows engine speed. The wheel
// reports how LED values are encoded (format 1: 3 bytes a value, 2: one byte,
// 3: one bit), how many LEDs there are and which indicator modes it has; the
// host reads and sets the mode, reads and writes LED values, and sends the
// three values from which the wheel lights the row. Every operation is
// synchronous: false with the thread's last error set on failure.
class IIFeature807ARpmIndicator {
public:
    // A wheel mode number, one byte on the wire.
    enum class mode : std::uint8_t {};

    class Report {
    public:
        virtual void OnRPMModeChanged(mode /*changed*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature807ARpmIndicator() = default;
    // Null pointers are skipped. A given format pointer also makes the format
    // the one later LED values are read and written in.
    virtual bool GetInfo(std::uint8_t* format, int* ledCount, int* modeCount) = 0;
    virtual bool GetModes(std::vector<std::uint8_t>* modes) = 0;
    virtual bool GetMode(std::uint8_t* current) = 0;
    // `answer` (may be null) receives the wheel's answer byte.
    virtual bool SetMode(std::uint8_t wanted, std::uint8_t* answer) = 0;
    // The values replace the vector's content; the selector's meaning is the
    // wheel's.
    virtual bool GetLedValues(std::uint8_t selector, std::uint8_t count,
                              std::vector<int>* values) = 0;
    virtual bool SetLedValues(std::uint8_t selector, std::uint8_t count,
                              const std::vector<int>& values) = 0;
    virtual bool SetRpmValues(std::uint16_t first, std::uint16_t second, std::uint16_t third) = 0;
    virtual bool GetRpmValues(int* first, int* second, int* third) = 0;
};

class IFeature807ARpmIndicator : public IIFeature807ARpmIndicator,
                                 public Producer<IIFeature807ARpmIndicator::Report> {
public:
    ~IFeature807ARpmIndicator() override = default;
};

} // namespace portix
