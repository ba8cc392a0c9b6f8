/*
 * Declares a gesture-flag feature with the same method shapes as Feature6010Gestures but behind
 * IFeature6012Gestures. GetGestures fills four flag sets through references, SetGestures takes one
 * set by value, and both return a bool.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature6012Gestures.hpp"

namespace portix {

class Feature6012Gestures : public Feature,
                            public FeatureCreator<Feature6012Gestures>,
                            public IFeature6012Gestures {
public:
    Feature6012Gestures(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                        int protocol_kind);

    bool GetGestures(GestureFlags& first, GestureFlags& second, GestureFlags& third,
                     GestureFlags& fourth) override;
    bool SetGestures(GestureFlags flags) override;
};

} // namespace portix
