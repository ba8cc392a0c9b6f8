/*
 * Declares Feature8111LatencyMonitoring over the Feature base, its FeatureCreator mixin and
 * IFeature8111LatencyMonitoring, with a three-byte state read, a monitoring setter and a latency
 * event handler.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8111LatencyMonitoring.hpp"

namespace portix {

class Feature8111LatencyMonitoring : public Feature,
                                     public FeatureCreator<Feature8111LatencyMonitoring>,
                                     public IFeature8111LatencyMonitoring {
public:
    Feature8111LatencyMonitoring(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                 int protocol_kind);

    bool GetMonitoringState(std::array<Byte, 3>& state) override;
    // limits are 32-bit values, but each is sent as one byte; enabling needs exactly six of them.
    bool SetMonitoring(bool enable, Byte setting, const std::vector<uint32_t>& limits) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
