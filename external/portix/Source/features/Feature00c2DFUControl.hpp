/*
 * Declares the DFU control feature, built through its FeatureCreator base, with synchronous
 * reading of whether DFU control is enabled and setting it from two bytes.
 */
#pragma once

#include <memory>

#include "features/Feature.hpp"
#include "features/FeatureCreator.hpp"
#include "features/IFeature00c2DFUControl.hpp"

namespace portix {

class Feature00c2DFUControl : public Feature,
                              public FeatureCreator<Feature00c2DFUControl>,
                              public IFeature00c2DFUControl {
public:
    Feature00c2DFUControl(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool GetDfuControl(bool& enabled) override;
    bool SetDfuControl(std::uint8_t p0, std::uint8_t p1) override;
};

} // namespace portix
