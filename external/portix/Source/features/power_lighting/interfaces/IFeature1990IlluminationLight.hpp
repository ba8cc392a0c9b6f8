#pragma once

#include <cstdint>
#include <vector>

#include "core/Producer.hpp"

namespace portix {

// Illumination light (0x1990): on/off, brightness and colour temperature,
// each with a description and a list of preset levels, and the effective
// brightness maximum. Values are big-endian.
class IIFeature1990IlluminationLight {
public:
    // The device's byte, unchanged.
    enum class BrightnessClampedEventSource : std::uint8_t {};

    struct IlluminationInfo {
        std::uint16_t info_word1 = 0;
        std::uint16_t info_word2 = 0;
        std::uint16_t info_word3 = 0;
        std::uint16_t info_count = 0;
        bool info_bit0 = false;
        bool info_bit1 = false;
        bool info_bit2 = false;
        bool info_bit3 = false;

        friend bool operator==(const IlluminationInfo&, const IlluminationInfo&) = default;
    };

    // Form 1: the device describes the levels by three values; form 2: it
    // lists them (at most 15).
    struct IlluminationLevels {
        std::int32_t form = 0;
        std::uint16_t level_word1 = 0;
        std::uint16_t level_word2 = 0;
        std::uint16_t level_word3 = 0;
        std::vector<std::uint16_t> levels;

        friend bool operator==(const IlluminationLevels&, const IlluminationLevels&) = default;
    };

    class Report {
    public:
        virtual void onIlluminationChanged(bool) {}
        virtual void onBrightnessChanged(std::uint16_t) {}
        virtual void onColorTemperatureChanged(std::uint16_t) {}
        virtual void onBrightnessEffectiveMaxChanged(std::uint16_t) {}
        virtual void onBrightnessClamped(BrightnessClampedEventSource, std::uint16_t) {}
        // A reply of this feature that answered no request of this process.
        virtual void onUnexpectedResponseReceived(std::uint32_t /*function*/,
                                                  std::uint32_t /*software_id*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature1990IlluminationLight() = default;
    virtual bool GetIllumination(bool* on) = 0;
    virtual bool SetIllumination(bool on) = 0;
    virtual bool GetBrightnessInfo(IlluminationInfo* info) = 0;
    virtual bool GetBrightness(std::uint16_t* value) = 0;
    virtual bool SetBrightness(std::uint16_t value) = 0;
    virtual bool GetBrightnessLevels(IlluminationLevels* levels) = 0;
    virtual bool SetBrightnessLevels(const IlluminationLevels& levels) = 0;
    virtual bool SendBrightnessLevelsFlag() = 0;
    virtual bool GetBrightnessEffectiveMax(std::uint16_t* value) = 0;
    virtual bool GetColorTemperatureInfo(IlluminationInfo* info) = 0;
    virtual bool GetColorTemperature(std::uint16_t* value) = 0;
    virtual bool SetColorTemperature(std::uint16_t value) = 0;
    virtual bool GetColorTemperatureLevels(IlluminationLevels* levels) = 0;
    virtual bool SetColorTemperatureLevels(const IlluminationLevels& levels) = 0;
    virtual bool SendColorTemperatureLevelsFlag() = 0;
};

class IFeature1990IlluminationLight : public IIFeature1990IlluminationLight,
                                      public Producer<IIFeature1990IlluminationLight::Report> {
public:
    ~IFeature1990IlluminationLight() override = default;
};

} // namespace portix
