/*
 * Declares the brake force feature object. It is built from a feature id, an index, a weak device
 * handle and a protocol kind. It implements the IFeature8134BrakeForce calls for an info byte and
 * for reading and writing a 16-bit max load point, and it receives the wheel's reports through
 * onFeatureReport.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8134BrakeForce.hpp"

namespace portix {

class Feature8134BrakeForce : public Feature,
                              public FeatureCreator<Feature8134BrakeForce>,
                              public IFeature8134BrakeForce {
public:
    Feature8134BrakeForce(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool getInfo(std::uint8_t* info) override;
    bool getMaxLoadPoint(std::uint16_t* value) override;
    bool setMaxLoadPoint(std::uint16_t value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
