/*
 * Declares the pointer motion scaling feature on the common Feature base, created through
 * FeatureCreator, with the interface's one getter and one setter.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2205PointerMotionScaling.hpp"

namespace portix {

class Feature2205PointerMotionScaling : public Feature,
                                        public FeatureCreator<Feature2205PointerMotionScaling>,
                                        public IFeature2205PointerMotionScaling {
public:
    Feature2205PointerMotionScaling(int feature_id, int feature_index,
                                    std::weak_ptr<IDevice> device, int protocol_kind);

    // The device value is 16 bits, widened into the unsigned int this call writes.
    bool GetScaling(unsigned int* value) override;
    bool SetScaling(unsigned short value) override;
};

} // namespace portix
