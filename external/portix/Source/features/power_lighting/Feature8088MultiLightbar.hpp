/*
 * Declares the multi-lightbar feature: two future-returning capability queries and a lightbar
 * parameter setter, built on Feature and FeatureCreator.
 */
#pragma once

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature8088MultiLightbar.hpp"

namespace portix {

class Feature8088MultiLightbar : public Feature,
                                 public FeatureCreator<Feature8088MultiLightbar>,
                                 public IFeature8088MultiLightbar {
public:
    Feature8088MultiLightbar(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                             int protocol_kind);

    future<unsigned char> getCapabilities() override;
    future<unsigned char> GetLightbarCapabilities(const Byte& lightbar) override;
    future<void> SetLightbarParams(LightbarParams params) override;
};

} // namespace portix
