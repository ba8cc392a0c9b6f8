/*
 * Declares the combined pedals feature: a Feature tied to a device by id and index, built through
 * FeatureCreator, and implementing IFeature80D0CombinedPedals with a query, a setter that returns
 * nothing, and a handler for the feature's reports.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature80D0CombinedPedals.hpp"

namespace portix {

class Feature80D0CombinedPedals : public Feature,
                                  public FeatureCreator<Feature80D0CombinedPedals>,
                                  public IFeature80D0CombinedPedals {
public:
    Feature80D0CombinedPedals(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    bool IsCombinedPedalsEnabled() override;
    void SetCombinedPedals(std::uint8_t setting) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
