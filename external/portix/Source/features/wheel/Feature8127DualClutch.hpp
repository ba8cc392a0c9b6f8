/*
 * Declares the dual-clutch feature: a Feature made through FeatureCreator that implements
 * IFeature8127DualClutch with three reads and one settings write, plus an onFeatureReport handler
 * for settings-change events.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8127DualClutch.hpp"

namespace portix {

class Feature8127DualClutch : public Feature,
                              public FeatureCreator<Feature8127DualClutch>,
                              public IFeature8127DualClutch {
public:
    // The device is held as a weak_ptr, so the feature does not extend the device's lifetime.
    Feature8127DualClutch(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool getInfo(std::int32_t* info) override;
    bool getValue(std::uint8_t index, std::uint32_t* value) override;
    bool getSettings(bool* flagA, int* valueA, int* valueB, bool* flagB) override;
    bool setSettings(bool flagA, int valueA, int valueB, bool flagB) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
