/*
 * Declares the jack detection feature: one query for the jack state and a handler that turns
 * device reports into jack change notifications.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8320JackDetection.hpp"

namespace portix {

class Feature8320JackDetection : public Feature,
                                 public FeatureCreator<Feature8320JackDetection>,
                                 public IFeature8320JackDetection {
public:
    Feature8320JackDetection(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                             int protocol_kind);

    bool getJackState(short& first, short& second) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
