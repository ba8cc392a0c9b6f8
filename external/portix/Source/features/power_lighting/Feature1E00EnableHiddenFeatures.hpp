/*
 * Declares the enable-hidden-features feature, joining the framework Feature base, FeatureCreator
 * instantiated on itself and its interface. GetEnabled returns through a reference rather than a
 * pointer.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1E00EnableHiddenFeatures.hpp"

namespace portix {

class Feature1E00EnableHiddenFeatures : public Feature,
                                        public FeatureCreator<Feature1E00EnableHiddenFeatures>,
                                        public IFeature1E00EnableHiddenFeatures {
public:
    Feature1E00EnableHiddenFeatures(int feature_id, int feature_index,
                                    std::weak_ptr<IDevice> device, int protocol_kind);

    bool GetEnabled(bool& enabled) override;
    bool SetEnabled(bool enable) override;
};

} // namespace portix
