/*
 * Declares the multi-roller feature, whose requests return futures instead of blocking, and which
 * receives device reports through onFeatureReport.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature4610MultiRoller.hpp"

namespace portix {

class Feature4610MultiRoller : public Feature,
                               public FeatureCreator<Feature4610MultiRoller>,
                               public IFeature4610MultiRoller {
public:
    Feature4610MultiRoller(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    future<unsigned char> getCapabilities() override;
    // A roller is addressed by the low four bits of its number, as the implementation masks it
    // before sending.
    future<Roller> getRollerCapabilities(const std::uint8_t& roller) override;
    future<ReportingMode> getMode(const std::uint8_t& roller) override;
    // The future carries no value; it only signals that the request has finished.
    future<void> setMode(const std::uint8_t& roller, ReportingMode mode) override;

    // Event index 0 only.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
