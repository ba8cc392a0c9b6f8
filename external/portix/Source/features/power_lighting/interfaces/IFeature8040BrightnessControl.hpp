#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// Brightness control (0x8040): the lighting's brightness (16 bits, big-endian)
// and its illumination switch.
class IIFeature8040BrightnessControl {
public:
    struct BrightnessInfo {
        std::uint16_t word1 = 0;
        // Low byte from reply byte 2, high byte from reply byte 6.
        std::uint16_t word2 = 0;
        std::uint8_t value3 = 0;
        std::uint16_t word4 = 0;

        friend bool operator==(const BrightnessInfo&, const BrightnessInfo&) = default;
    };

    class Report {
    public:
        virtual void onBrightnessChanged(std::uint16_t) {}
        virtual void onIlluminationChanged(bool) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8040BrightnessControl() = default;
    virtual bool GetInfo(BrightnessInfo& info) = 0;
    virtual bool GetBrightness(std::uint16_t& brightness) = 0;
    virtual bool SetBrightness(std::uint16_t brightness) = 0;
    virtual bool GetIllumination(bool& on) = 0;
    virtual bool SetIllumination(bool on) = 0;
};

class IFeature8040BrightnessControl : public IIFeature8040BrightnessControl,
                                      public Producer<IIFeature8040BrightnessControl::Report> {
public:
    ~IFeature8040BrightnessControl() override = default;
};

} // namespace portix
