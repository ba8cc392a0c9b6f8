/*
 * Declares the button-swap-cancel feature: a getter and a setter for one bool, plus an
 * onUnexpectedResponse override that publishes set replies arriving outside these calls.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2005ButtonSwapCancel.hpp"

namespace portix {

class Feature2005ButtonSwapCancel : public Feature,
                                    public FeatureCreator<Feature2005ButtonSwapCancel>,
                                    public IFeature2005ButtonSwapCancel {
public:
    Feature2005ButtonSwapCancel(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                int protocol_kind);

    bool GetButtonSwapCancel(bool* setting) override;
    bool SetButtonSwapCancel(bool setting) override;

    // Receives replies that matched no pending request, and acts only on those of the set
    // function.
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;
};

} // namespace portix
