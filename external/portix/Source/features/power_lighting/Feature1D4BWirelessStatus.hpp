/*
 * Declares the wireless status feature from the framework Feature base, FeatureCreator
 * instantiated on itself and the IFeature1D4BWirelessStatus interface. Its only members are the
 * constructor and one event hook.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1D4BWirelessStatus.hpp"

namespace portix {

class Feature1D4BWirelessStatus : public Feature,
                                  public FeatureCreator<Feature1D4BWirelessStatus>,
                                  public IFeature1D4BWirelessStatus {
public:
    Feature1D4BWirelessStatus(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    // Every event index is a status event.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
