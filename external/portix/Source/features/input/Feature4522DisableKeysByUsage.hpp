/*
 * Declares the usage-based disable-keys class; the send methods pass only each usage's low byte,
 * either as chunks of up to 15 each ending in 0x00 (40 usages go as 15, 15 and 10), or as one list
 * cut to the device's reported limit.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature4522DKU.hpp"

namespace portix {

class Feature4522DisableKeysByUsage : public Feature,
                                      public FeatureCreator<Feature4522DisableKeysByUsage>,
                                      public IFeature4522DKU {
public:
    Feature4522DisableKeysByUsage(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                  int protocol_kind);

    bool GetUsageLimit(unsigned int& limit) override;
    bool SendUsagesInChunks(const std::vector<unsigned int>& usages) override;
    bool SendUsagesUpToLimit(const std::vector<unsigned int>& usages) override;
    bool CallFunction3() override;
};

} // namespace portix
