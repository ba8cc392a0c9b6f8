/*
 * Declares the manufacturing-mode feature: a blocking raw command call and a handler that forwards
 * device reports.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1801ManufacturingMode.hpp"

namespace portix {

class Feature1801ManufacturingMode : public Feature,
                                     public FeatureCreator<Feature1801ManufacturingMode>,
                                     public IFeature1801ManufacturingMode {
public:
    Feature1801ManufacturingMode(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                 int protocol_kind);

    // Function numbers above 15 are reduced to their low four bits before sending.
    bool RunCommand(std::uint8_t function, std::vector<Byte> parameters,
                    std::vector<Byte>* reply) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
