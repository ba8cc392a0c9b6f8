/*
 * Declares the Fluxforce feature on the Feature base and the IFeature8139Fluxforce interface. It
 * offers getters and setters for the KF and FX gains, plus onFeatureReport, which passes the
 * wheel's gain changes on to listeners.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8139Fluxforce.hpp"

namespace portix {

class Feature8139Fluxforce : public Feature,
                             public FeatureCreator<Feature8139Fluxforce>,
                             public IFeature8139Fluxforce {
public:
    Feature8139Fluxforce(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                         int protocol_kind);

    bool getGainKF(std::uint16_t* value) override;
    bool setGainKF(std::uint16_t value) override;
    bool getGainFX(std::uint16_t* value) override;
    bool setGainFX(std::uint16_t value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
