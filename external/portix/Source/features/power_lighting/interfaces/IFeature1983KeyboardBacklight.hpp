#pragma once

#include <cstdint>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Keyboard backlight (0x1983): flags, a value with four switches and a
// status query. Its 16-bit values are big-endian.
class IIFeature1983KeyboardBacklight {
public:
    // The device's byte, unchanged.
    enum class BacklightStatus : std::uint8_t {};

    class Report {
    public:
        virtual void onBacklightEventChange(Byte, Byte, BacklightStatus) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature1983KeyboardBacklight() = default;
    // Every pointer may be null.
    virtual bool GetBacklightFlags(bool* f0, bool* f1, bool* f2, bool* f3) = 0;
    virtual bool GetBacklightState(std::uint16_t* value, bool* s0, bool* s1, bool* s2,
                                   bool* s3) = 0;
    virtual bool SetBacklightState(std::uint16_t value, bool s0, bool s1, bool s2, bool s3) = 0;
    virtual bool GetBacklightStatus(std::uint8_t* b0, std::uint8_t* b1, std::uint8_t* b2) = 0;
};

class IFeature1983KeyboardBacklight : public IIFeature1983KeyboardBacklight,
                                      public Producer<IIFeature1983KeyboardBacklight::Report> {
public:
    ~IFeature1983KeyboardBacklight() override = default;
};

} // namespace portix
