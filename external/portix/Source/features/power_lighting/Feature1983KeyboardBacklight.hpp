/*
 * Declares the keyboard backlight feature. It joins the framework Feature base, FeatureCreator
 * instantiated on itself, and the IFeature1983KeyboardBacklight interface, whose four request
 * methods and event hook it overrides. Each request method returns false on a failed request and
 * then writes none of its outputs.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1983KeyboardBacklight.hpp"

namespace portix {

class Feature1983KeyboardBacklight : public Feature,
                                     public FeatureCreator<Feature1983KeyboardBacklight>,
                                     public IFeature1983KeyboardBacklight {
public:
    Feature1983KeyboardBacklight(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                 int protocol_kind);

    bool GetBacklightFlags(bool* f0, bool* f1, bool* f2, bool* f3) override;
    bool GetBacklightState(std::uint16_t* value, bool* s0, bool* s1, bool* s2, bool* s3) override;
    bool SetBacklightState(std::uint16_t value, bool s0, bool s1, bool s2, bool s3) override;
    bool GetBacklightStatus(std::uint8_t* b0, std::uint8_t* b1, std::uint8_t* b2) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
