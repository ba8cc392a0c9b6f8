/*
 * Declares the two-flag Fn-inversion class over Feature, FeatureCreator and its interface, adding
 * an onUnexpectedResponse override for set-function echoes.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature40A2FnInversion.hpp"

namespace portix {

class Feature40A2FnInversion : public Feature,
                               public FeatureCreator<Feature40A2FnInversion>,
                               public IFeature40A2FnInversion {
public:
    Feature40A2FnInversion(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    bool GetFnInversion(bool& first, bool& second) override;
    // Fails without a request if ensure_configured() fails; the value byte is sent unchanged.
    bool SetFnInversion(unsigned char value) override;

    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;
};

} // namespace portix
