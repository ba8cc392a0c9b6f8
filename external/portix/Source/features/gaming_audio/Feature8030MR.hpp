/*
 * Declares Feature8030MR, which combines the Feature base, its FeatureCreator mixin and
 * IFeature8030MR, and handles one command and device reports.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8030MR.hpp"

namespace portix {

class Feature8030MR : public Feature, public FeatureCreator<Feature8030MR>, public IFeature8030MR {
public:
    Feature8030MR(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                  int protocol_kind);

    bool SetMode(Byte mode) override;

    // Only event 0 with at least one byte reaches listeners.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
