/*
 * Declares Feature8010Gkey, which combines the Feature base, the FeatureCreator<Feature8010Gkey>
 * mixin and the IFeature8010Gkey interface whose calls it implements.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8010Gkey.hpp"

namespace portix {

class Feature8010Gkey : public Feature,
                        public FeatureCreator<Feature8010Gkey>,
                        public IFeature8010Gkey {
public:
    Feature8010Gkey(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                    int protocol_kind);

    bool GetCount(int& count) override;
    bool GetWord(int& word) override;
    bool SetMode(Byte mode) override;

    // Receives device reports; only event 0 with four or more bytes reaches listeners.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
