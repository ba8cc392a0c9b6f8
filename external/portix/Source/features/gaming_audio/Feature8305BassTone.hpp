/*
 * Declares the bass tone feature, built like the sidetone one: a get and set pair over the device
 * plus a handler for its change event.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8305BassTone.hpp"

namespace portix {

class Feature8305BassTone : public Feature,
                            public FeatureCreator<Feature8305BassTone>,
                            public IFeature8305BassTone {
public:
    Feature8305BassTone(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                        int protocol_kind);

    bool getBassTone(unsigned int& value) override;
    bool setBassTone(const Byte& value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
