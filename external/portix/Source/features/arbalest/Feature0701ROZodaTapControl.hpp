/*
 * Declares the tap-control feature: the six get and set requests of its interface, with the
 * framework's Feature base and FeatureCreator mixed in, and onFeatureReport for the device's tap
 * events.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/arbalest/interfaces/IFeature0701ROZodaTapControl.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0701ROZodaTapControl : public Feature,
                                    public FeatureCreator<Feature0701ROZodaTapControl>,
                                    public IFeature0701ROZodaTapControl {
public:
    // The device is held weakly, so the feature does not keep it alive.
    Feature0701ROZodaTapControl(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                int protocol_kind);

    future<void> setTapState(std::uint8_t selector, TapState state) override;
    future<TapState> getTapState(std::uint8_t selector) override;
    future<void> setTapUserAction(std::uint8_t selector, std::uint8_t subSelector,
                                  Action action) override;
    // Takes the same selector pair as setTapUserAction, so a value that was set can be read back
    // with the same two bytes.
    future<Action> getTapUserAction(std::uint8_t selector, std::uint8_t subSelector) override;
    future<void> setTapSensitivity(SensitivityLevel level) override;
    future<SensitivityLevel> getTapSensitivity() override;

    // Event 0: bytes 0 and 1; a payload of fewer than two bytes is dropped.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
