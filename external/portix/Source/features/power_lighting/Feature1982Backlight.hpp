/*
 * Declares the backlight feature on the Feature base, its FeatureCreator mixin and its interface.
 * It has two configuration calls, an information read, a single-value write, and a handler for
 * device events.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1982Backlight.hpp"

namespace portix {

class Feature1982Backlight : public Feature,
                             public FeatureCreator<Feature1982Backlight>,
                             public IFeature1982Backlight {
public:
    Feature1982Backlight(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                         int protocol_kind);

    // bits2 must hold 8 entries and bits3 must hold 7 when they are given.
    bool GetBacklightConfig(BacklightConfig* config, bool* bits2, bool* bits3) override;
    bool SetBacklightConfig(const BacklightConfig& config, std::uint8_t value) override;
    bool GetBacklightInfo(std::uint8_t* b0, std::uint8_t* b1, std::uint8_t* b2, std::uint8_t* b3,
                          BacklightValues* values) override;
    bool SetBacklightValue(std::uint8_t value) override;

    // Any event shorter than 4 bytes sets an error; only index 0 publishes.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
