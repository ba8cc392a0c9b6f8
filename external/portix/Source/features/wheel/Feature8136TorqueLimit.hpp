/*
 * Declares the torque limit feature on the Feature base and the IFeature8136TorqueLimit interface.
 * It offers an info byte, a 16-bit torque limit to read and write, and onFeatureReport, through
 * which the wheel's limit changes reach listeners.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8136TorqueLimit.hpp"

namespace portix {

class Feature8136TorqueLimit : public Feature,
                               public FeatureCreator<Feature8136TorqueLimit>,
                               public IFeature8136TorqueLimit {
public:
    Feature8136TorqueLimit(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    bool getInfo(std::uint8_t* info) override;
    bool getTorqueLimit(std::uint16_t* value) override;
    bool setTorqueLimit(std::uint16_t value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
