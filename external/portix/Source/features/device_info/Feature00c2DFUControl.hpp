/*
 * Declares the third firmware-update control form on the Feature base with a FeatureCreator
 * factory. Its mode request takes two bytes, and its state read yields a single flag.
 */
#pragma once

#include <memory>

#include "features/device_info/interfaces/IFeature00c2DFUControl.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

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
