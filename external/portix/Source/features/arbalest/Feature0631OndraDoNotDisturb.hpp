/*
 * Binds the do-not-disturb interface to the Feature base. It offers a getter and a setter that
 * each ask the device, and onFeatureReport, through which the device's own reports reach
 * subscribers.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/arbalest/interfaces/IFeature0631OndraDoNotDisturb.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0631OndraDoNotDisturb : public Feature,
                                     public FeatureCreator<Feature0631OndraDoNotDisturb>,
                                     public IFeature0631OndraDoNotDisturb {
public:
    // The device is held only weakly, so the feature does not keep it alive.
    Feature0631OndraDoNotDisturb(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                 int protocol_kind);

    future<bool> GetDoNotDisturbState() override;
    future<void> SetDoNotDisturbState(bool on) override;

    // Event 0: bit 0 of byte 0; an empty payload is dropped.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
