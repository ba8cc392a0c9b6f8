/*
 * Declares the keyboard backlight feature on the Feature base, its FeatureCreator mixin and its
 * interface. Beyond the get and set calls, it receives device events through onFeatureReport.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1981KeyboardBacklight.hpp"

namespace portix {

class Feature1981KeyboardBacklight : public Feature,
                                     public FeatureCreator<Feature1981KeyboardBacklight>,
                                     public IFeature1981KeyboardBacklight {
public:
    Feature1981KeyboardBacklight(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                 int protocol_kind);

    // level receives one reply byte, so it lies between 0 and 255.
    bool GetBacklight(std::int16_t* level) override;
    bool SetBacklight(std::int16_t level) override;

    // Every event index is a backlight change.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
