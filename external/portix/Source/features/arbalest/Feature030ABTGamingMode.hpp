/*
 * Declares the gaming-mode feature, which the framework builds through FeatureCreator.
 * getGamingMode yields the switch as a future bool and setGamingMode returns a future void for the
 * write. The report hook forwards state changes from the device.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/arbalest/interfaces/IFeature030ABTGamingMode.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature030ABTGamingMode : public Feature,
                                public FeatureCreator<Feature030ABTGamingMode>,
                                public IFeature030ABTGamingMode {
public:
    Feature030ABTGamingMode(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                            int protocol_kind);

    future<bool> getGamingMode() override;
    future<void> setGamingMode(bool on) override;

    // Event 0: bit 0 of byte 0; an empty payload is dropped.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
