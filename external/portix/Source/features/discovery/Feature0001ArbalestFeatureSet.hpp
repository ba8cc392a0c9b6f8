#pragma once

// The feature set as registered for the Arbalest family (protocol kind 4); the
// kind-dependent behaviour is chosen from the feature's protocol kind.

#include "features/discovery/Feature0001FeatureSet.hpp"

namespace portix {

class Feature0001ArbalestFeatureSet : public Feature0001FeatureSet,
                                      public FeatureCreator<Feature0001ArbalestFeatureSet> {
public:
    using Feature0001FeatureSet::Feature0001FeatureSet;
};

} // namespace portix
