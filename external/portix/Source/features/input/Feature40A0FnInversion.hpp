/*
 * Declares the Fn-inversion class for this feature, joining the Feature base, FeatureCreator and
 * IFeature40A0FnInversion.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature40A0FnInversion.hpp"

namespace portix {

class Feature40A0FnInversion : public Feature,
                               public FeatureCreator<Feature40A0FnInversion>,
                               public IFeature40A0FnInversion {
public:
    Feature40A0FnInversion(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    // inverted is written only when the request succeeds.
    bool GetFnInversion(bool& inverted) override;
    // Returns whether the request produced a payload.
    bool SetFnInversion(bool inverted) override;
};

} // namespace portix
