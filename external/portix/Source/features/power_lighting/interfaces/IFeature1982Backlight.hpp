#pragma once

#include <cstdint>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Backlight (0x1982): a configuration record, an information query and a
// one-byte setter. Its 16-bit values are little-endian both ways.
class IIFeature1982Backlight {
public:
    // The device's bytes, unchanged.
    enum class BacklightStatus : std::uint8_t {};
    enum class BacklightEffect : std::uint8_t {};

    struct BacklightConfig {
        std::uint8_t config_flag = 0;
        bool option0 = false;
        bool option1 = false;
        bool option2 = false;
        std::uint8_t option_bits = 0; // 0 to 7
        std::uint8_t setting = 0;
        std::uint16_t value1 = 0;
        std::uint16_t value2 = 0;
        std::uint16_t value3 = 0;
        std::uint16_t value4 = 0;

        friend bool operator==(const BacklightConfig&, const BacklightConfig&) = default;
    };

    struct BacklightValues {
        std::uint16_t value1 = 0;
        std::uint16_t value2 = 0;
        std::uint16_t value3 = 0;
        std::uint16_t value4 = 0;

        friend bool operator==(const BacklightValues&, const BacklightValues&) = default;
    };

    class Report {
    public:
        virtual void onBacklightInfoEvent(Byte, Byte, BacklightStatus, BacklightEffect) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature1982Backlight() = default;
    // Every pointer may be null; `bits2` points to 8 flags, `bits3` to 7.
    virtual bool GetBacklightConfig(BacklightConfig* config, bool* bits2, bool* bits3) = 0;
    virtual bool SetBacklightConfig(const BacklightConfig& config, std::uint8_t value) = 0;
    virtual bool GetBacklightInfo(std::uint8_t* b0, std::uint8_t* b1, std::uint8_t* b2,
                                  std::uint8_t* b3, BacklightValues* values) = 0;
    virtual bool SetBacklightValue(std::uint8_t value) = 0;
};

class IFeature1982Backlight : public IIFeature1982Backlight,
                              public Producer<IIFeature1982Backlight::Report> {
public:
    ~IFeature1982Backlight() override = default;
};

} // namespace portix
