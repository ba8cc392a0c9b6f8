/*
 * Declares the pointer-axes-orientation feature. Its getter and setter exchange one 16-bit value
 * and report success as bool, and the setter's second argument receives the device's reply.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2006PointerAxesOrientation.hpp"

namespace portix {

class Feature2006PointerAxesOrientation : public Feature,
                                          public FeatureCreator<Feature2006PointerAxesOrientation>,
                                          public IFeature2006PointerAxesOrientation {
public:
    Feature2006PointerAxesOrientation(int feature_id, int feature_index,
                                      std::weak_ptr<IDevice> device, int protocol_kind);

    bool GetOrientation(std::uint16_t* orientation) override;
    bool SetOrientation(std::uint16_t orientation, std::uint16_t* echo) override;
};

} // namespace portix
