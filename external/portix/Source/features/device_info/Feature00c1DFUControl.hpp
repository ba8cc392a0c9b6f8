/*
 * Declares the second firmware-update control form by joining the Feature base, its FeatureCreator
 * factory and the 0x00C1 interface. The state read widens one device byte into a 32-bit output.
 */
#pragma once

#include <memory>

#include "features/device_info/interfaces/IFeature00c1DFUControl.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature00c1DFUControl : public Feature,
                              public FeatureCreator<Feature00c1DFUControl>,
                              public IFeature00c1DFUControl {
public:
    Feature00c1DFUControl(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool GetDfuControl(std::uint32_t& state) override;
    bool SetDfuControl(std::uint8_t p0, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) override;
};

} // namespace portix
