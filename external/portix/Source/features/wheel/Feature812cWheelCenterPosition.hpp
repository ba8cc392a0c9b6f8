/*
 * Declares the wheel center-position feature: a Feature made through FeatureCreator that
 * implements IFeature812cWheelCenterPosition with an info read, two 16-bit position reads, a
 * center write and a reset. It has no event handler.
 */
#pragma once

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature812cWheelCenterPosition.hpp"

namespace portix {

class Feature812cWheelCenterPosition : public Feature,
                                       public FeatureCreator<Feature812cWheelCenterPosition>,
                                       public IFeature812cWheelCenterPosition {
public:
    // The device is held as a weak_ptr, so the feature never owns it.
    Feature812cWheelCenterPosition(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                   int protocol_kind);

    bool getInfo(std::uint8_t* info) override;
    bool getPosition(std::uint16_t* position) override;
    bool getCenterPosition(std::uint16_t* center) override;
    bool setCenterPosition(std::uint16_t center) override;
    bool resetCenterPosition() override;
};

} // namespace portix
