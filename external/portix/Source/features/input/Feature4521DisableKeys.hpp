/*
 * Declares the disable-keys class over Feature, FeatureCreator and its interface; the three public
 * accessors share one five-flag shape, k1 through k5.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature4521DisableKeys.hpp"

namespace portix {

class Feature4521DisableKeys : public Feature,
                               public FeatureCreator<Feature4521DisableKeys>,
                               public IFeature4521DisableKeys {
public:
    Feature4521DisableKeys(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    // Read with kit::kCacheable.
    bool GetCapabilities(bool& k1, bool& k2, bool& k3, bool& k4, bool& k5) override;
    bool GetDisabledKeys(bool& k1, bool& k2, bool& k3, bool& k4, bool& k5) override;
    bool SetDisabledKeys(const bool& k1, const bool& k2, const bool& k3, const bool& k4,
                         const bool& k5) override;

    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;

private:
    // Shared decoder for the two getters: sends the given function and cache mode, and writes the
    // five flags only when the request succeeds.
    bool read_mask(int function, int cache_mode, bool& k1, bool& k2, bool& k3, bool& k4, bool& k5);
};

} // namespace portix
