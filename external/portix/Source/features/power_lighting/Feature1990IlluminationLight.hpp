/*
 * Declares the illumination light feature, combining the framework Feature base, FeatureCreator
 * instantiated on itself and the IFeature1990IlluminationLight interface. The public overrides
 * fall into brightness and colour-temperature families that mirror each other. They hold no state
 * of their own and route through five private workers that take the function number as a
 * parameter. Besides requests, the class receives device events and unexpected replies, both
 * republished to Report listeners.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1990IlluminationLight.hpp"

namespace portix {

class Feature1990IlluminationLight : public Feature,
                                     public FeatureCreator<Feature1990IlluminationLight>,
                                     public IFeature1990IlluminationLight {
public:
    Feature1990IlluminationLight(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                 int protocol_kind);

    bool GetIllumination(bool* on) override;
    bool SetIllumination(bool on) override;
    bool GetBrightnessInfo(IlluminationInfo* info) override;
    bool GetBrightness(std::uint16_t* value) override;
    bool SetBrightness(std::uint16_t value) override;
    bool GetBrightnessLevels(IlluminationLevels* levels) override;
    bool SetBrightnessLevels(const IlluminationLevels& levels) override;
    // Sends a levels-flag page in place of a levels table.
    bool SendBrightnessLevelsFlag() override;
    bool GetBrightnessEffectiveMax(std::uint16_t* value) override;
    bool GetColorTemperatureInfo(IlluminationInfo* info) override;
    bool GetColorTemperature(std::uint16_t* value) override;
    bool SetColorTemperature(std::uint16_t value) override;
    bool GetColorTemperatureLevels(IlluminationLevels* levels) override;
    bool SetColorTemperatureLevels(const IlluminationLevels& levels) override;
    bool SendColorTemperatureLevelsFlag() override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;

private:
    // The workers the brightness and colour-temperature families share; each
    // refuses any function but its two.
    bool read_info(int function, IlluminationInfo* info);
    bool read_levels(int function, IlluminationLevels* levels);
    bool write_levels(int function, const IlluminationLevels& levels);
    // Unlike the three workers above, read_value and write_value accept any function: they serve
    // brightness, colour temperature and, for reading, the effective maximum.
    bool read_value(int function, std::uint16_t* value);
    bool write_value(int function, std::uint16_t value);
};

} // namespace portix
