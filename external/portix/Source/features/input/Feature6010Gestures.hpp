/*
 * Declares the gesture-flag feature whose implementation packs eight flags per byte; both methods
 * report success as a bool.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature6010Gestures.hpp"

namespace portix {

class Feature6010Gestures : public Feature,
                            public FeatureCreator<Feature6010Gestures>,
                            public IFeature6010Gestures {
public:
    Feature6010Gestures(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                        int protocol_kind);

    // The four references are written only when the request succeeds.
    bool GetGestures(GestureFlags& first, GestureFlags& second, GestureFlags& third,
                     GestureFlags& fourth) override;
    bool SetGestures(GestureFlags flags) override;
};

} // namespace portix
