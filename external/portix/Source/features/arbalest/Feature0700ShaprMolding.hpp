/*
 * Declares the molding feature: the three requests of its interface, plus onFeatureReport, which
 * turns the device's halt reports into notifications.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/arbalest/interfaces/IFeature0700ShaprMolding.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0700ShaprMolding : public Feature,
                                public FeatureCreator<Feature0700ShaprMolding>,
                                public IFeature0700ShaprMolding {
public:
    // Held weakly, so the feature does not keep its device alive.
    Feature0700ShaprMolding(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                            int protocol_kind);

    // The mode byte is sent as given, and the host checks no range.
    future<void> SetMoldingPrepMode(std::uint8_t mode) override;
    future<MoldingPrepModeState> GetMoldingPrepMode() override;
    future<void> StartMolding(const MoldingParams& params) override;

    // Event 0 is always delivered: bytes 0 and 1, missing ones as 0.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
