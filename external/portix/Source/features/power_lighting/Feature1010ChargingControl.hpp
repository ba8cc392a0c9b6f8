/*
 * Declares the charging-control feature as a device Feature with a factory base and the
 * charging-control interface. It reads and writes a single byte.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1010ChargingControl.hpp"

namespace portix {

class Feature1010ChargingControl : public Feature,
                                   public FeatureCreator<Feature1010ChargingControl>,
                                   public IFeature1010ChargingControl {
public:
    Feature1010ChargingControl(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                               int protocol_kind);

    // Returns false and leaves value as it was when the request fails or the reply is shorter than
    // two bytes.
    bool GetChargingControl(std::uint8_t& value) override;
    bool SetChargingControl(std::uint8_t value) override;
};

} // namespace portix
