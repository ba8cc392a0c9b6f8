/*
 * Declares the device-reset feature, whose single call sends one request and returns nothing.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1802DeviceReset.hpp"

namespace portix {

class Feature1802DeviceReset : public Feature,
                               public FeatureCreator<Feature1802DeviceReset>,
                               public IFeature1802DeviceReset {
public:
    Feature1802DeviceReset(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    // The return is void, so a caller learns the outcome only from the thread's last error.
    void Reset() override;
};

} // namespace portix
