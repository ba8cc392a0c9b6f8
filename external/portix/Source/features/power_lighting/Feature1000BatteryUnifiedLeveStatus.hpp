/*
 * Battery level status feature bound to one device feature index; it answers requests and turns
 * device reports into onBatteryLevelStatus calls.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1000BatteryUnifiedLevelStatus.hpp"

namespace portix {

// Named "Leve": the event's job label carries this name, and listeners may
// depend on it.
class Feature1000BatteryUnifiedLeveStatus
    : public Feature,
      public FeatureCreator<Feature1000BatteryUnifiedLeveStatus>,
      public IFeature1000BatteryUnifiedLevelStatus {
public:
    Feature1000BatteryUnifiedLeveStatus(int feature_id, int feature_index,
                                        std::weak_ptr<IDevice> device, int protocol_kind);

    // Returns false without touching the outputs when the request fails.
    bool GetBatteryLevelStatus(short* status0, short* status1, short* status2) override;
    bool GetCapabilities(short* capability0, short* capability1, std::uint32_t* capability2,
                         std::uint32_t* capability3) override;

    // Publishes bytes 0 to 2 of every report that has at least three bytes.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
