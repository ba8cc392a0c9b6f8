/*
 * Declares the angle snapping feature: the common Feature base, creation through FeatureCreator,
 * and the interface's get and set calls.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2230AngleSnapping.hpp"

namespace portix {

class Feature2230AngleSnapping : public Feature,
                                 public FeatureCreator<Feature2230AngleSnapping>,
                                 public IFeature2230AngleSnapping {
public:
    Feature2230AngleSnapping(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                             int protocol_kind);

    // enabled is left unchanged when the request fails.
    bool GetEnabled(bool& enabled) override;
    bool SetEnabled(unsigned char value) override;
};

} // namespace portix
