/*
 * Declares the force-pairing feature: two future-returning requests plus a report handler that
 * receives device events.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1500ForcePairing.hpp"

namespace portix {

class Feature1500ForcePairing : public Feature,
                                public FeatureCreator<Feature1500ForcePairing>,
                                public IFeature1500ForcePairing {
public:
    Feature1500ForcePairing(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                            int protocol_kind);

    future<GetCapabilitiesResponse> getCapabilities() override;
    future<void> setForcePairing(std::vector<Byte> params) override;

    // Acts only on event index 0, which it forwards to listeners as a force-pairing timeout.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
