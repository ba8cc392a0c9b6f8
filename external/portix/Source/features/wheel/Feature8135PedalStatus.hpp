/*
 * Declares the pedal status feature. It joins the Feature base, built from id, index, weak device
 * handle and protocol kind, with the IFeature8135PedalStatus interface, and it offers a single
 * call, getPedalStatus.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8135PedalStatus.hpp"

namespace portix {

class Feature8135PedalStatus : public Feature,
                               public FeatureCreator<Feature8135PedalStatus>,
                               public IFeature8135PedalStatus {
public:
    Feature8135PedalStatus(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    bool getPedalStatus(std::vector<PedalState>* list) override;
};

} // namespace portix
