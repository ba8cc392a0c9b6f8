/*
 * Declares Feature8020Mkeys over the Feature base, the FeatureCreator<Feature8020Mkeys> mixin and
 * IFeature8020Mkeys, with a count read, an indicator setter and a report handler.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8020Mkeys.hpp"

namespace portix {

class Feature8020Mkeys : public Feature,
                         public FeatureCreator<Feature8020Mkeys>,
                         public IFeature8020Mkeys {
public:
    Feature8020Mkeys(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                     int protocol_kind);

    bool GetCount(int& count) override;
    // Accepts selection 0 to 3 only; any other value returns false.
    bool SetIndicator(int selection) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
