/*
 * Declares the out-of-box state feature, whose single call sends one request and returns nothing.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1805OOBState.hpp"

namespace portix {

class Feature1805OOBState : public Feature,
                            public FeatureCreator<Feature1805OOBState>,
                            public IFeature1805OOBState {
public:
    Feature1805OOBState(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                        int protocol_kind);

    // Returns nothing, so a failed request leaves no sign at this call.
    void SetOOBState() override;
};

} // namespace portix
