/*
 * Declares the center-spring feature: a Feature made through FeatureCreator that implements
 * IFeature8131CenterSpring with a 16-bit getter and setter, plus an event handler for spring
 * updates.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8131CenterSpring.hpp"

namespace portix {

class Feature8131CenterSpring : public Feature,
                                public FeatureCreator<Feature8131CenterSpring>,
                                public IFeature8131CenterSpring {
public:
    // The device is held as a weak_ptr and is not owned.
    Feature8131CenterSpring(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                            int protocol_kind);

    bool getCenterSpring(std::uint16_t* value) override;
    bool setCenterSpring(std::uint16_t value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
