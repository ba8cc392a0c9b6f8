/*
 * Declares the global-damping feature: a Feature made through FeatureCreator that implements
 * IFeature8133GlobalDamping with a 16-bit damping getter and setter, plus an onFeatureReport
 * handler for the wheel's events.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8133GlobalDamping.hpp"

namespace portix {

class Feature8133GlobalDamping : public Feature,
                                 public FeatureCreator<Feature8133GlobalDamping>,
                                 public IFeature8133GlobalDamping {
public:
    // The device is held as a weak_ptr and is not owned.
    Feature8133GlobalDamping(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                             int protocol_kind);

    bool getGlobalDamping(std::uint16_t* value) override;
    bool setGlobalDamping(std::uint16_t value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
