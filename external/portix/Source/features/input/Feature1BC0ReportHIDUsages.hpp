/*
 * Declares the feature that sends HID usage lists in chunks, clears them, and turns device reports
 * into usage events. It is built through FeatureCreator and exposed through
 * IFeature1BC0ReportHIDUsages.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature1BC0ReportHIDUsages.hpp"

namespace portix {

class Feature1BC0ReportHIDUsages : public Feature,
                                   public FeatureCreator<Feature1BC0ReportHIDUsages>,
                                   public IFeature1BC0ReportHIDUsages {
public:
    Feature1BC0ReportHIDUsages(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                               int protocol_kind);

    bool Probe() override;
    // Returns false at the first chunk that fails, so chunks sent before it may already be on the
    // device.
    bool SetUsages(std::uint8_t selector, UsagePackage package) override;
    bool ResetUsages() override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
