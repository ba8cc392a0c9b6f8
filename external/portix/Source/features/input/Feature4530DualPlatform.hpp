/*
 * Declares the dual-platform class over Feature, FeatureCreator and IFeature4530DualPlatform: a
 * getter, a setter and a report handler.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature4530DualPlatform.hpp"

namespace portix {

class Feature4530DualPlatform : public Feature,
                                public FeatureCreator<Feature4530DualPlatform>,
                                public IFeature4530DualPlatform {
public:
    Feature4530DualPlatform(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                            int protocol_kind);

    // Returns false and leaves platform untouched when the request fails.
    bool GetPlatform(short* platform) override;
    // Sent as the single request parameter with function 1.
    bool SetPlatform(unsigned char platform) override;

    // Every event index is a platform change.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
