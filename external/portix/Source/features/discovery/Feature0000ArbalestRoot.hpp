#pragma once

// The root feature as registered for the Arbalest family (protocol kind 4);
// the kind-dependent behaviour is chosen from the feature's protocol kind.

#include "features/discovery/Feature0000Root.hpp"

namespace portix {

class Feature0000ArbalestRoot : public Feature0000Root,
                                public FeatureCreator<Feature0000ArbalestRoot> {
public:
    using Feature0000Root::Feature0000Root;
};

} // namespace portix
