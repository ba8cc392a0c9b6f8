/*
 * Declares the brightness feature: a Feature built through FeatureCreator that implements
 * IFeature8040BrightnessControl, with each call making one device request.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature8040BrightnessControl.hpp"

namespace portix {

class Feature8040BrightnessControl : public Feature,
                                     public FeatureCreator<Feature8040BrightnessControl>,
                                     public IFeature8040BrightnessControl {
public:
    Feature8040BrightnessControl(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                 int protocol_kind);

    bool GetInfo(BrightnessInfo& info) override;
    bool GetBrightness(std::uint16_t& brightness) override;
    bool SetBrightness(std::uint16_t brightness) override;
    bool GetIllumination(bool& on) override;
    bool SetIllumination(bool on) override;

    // Only events 0 and 1 with two or more bytes become reports.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
