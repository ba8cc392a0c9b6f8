/*
 * Declares the axis-mapping feature: a Feature made through FeatureCreator that implements
 * IFeature8132AxisMapping with an info read, per-axis info and mapping reads, a mapping write, and
 * a handler for mapping-change events.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8132AxisMapping.hpp"

namespace portix {

class Feature8132AxisMapping : public Feature,
                               public FeatureCreator<Feature8132AxisMapping>,
                               public IFeature8132AxisMapping {
public:
    // The device is held as a weak_ptr, so the feature does not keep it alive.
    Feature8132AxisMapping(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    bool getInfo(std::uint8_t* info) override;
    bool getAxisInfo(std::uint8_t axis, AxisInfo* info) override;
    bool getAxisMapping(std::uint8_t axis, std::uint8_t* mapping) override;
    bool setAxisMapping(std::uint8_t axis, std::uint8_t mapping) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
