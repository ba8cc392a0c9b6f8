/*
 * Battery voltage feature for one device feature index; it serves the record request, a bare
 * function 1 call and voltage change reports.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1001BatteryVoltage.hpp"

namespace portix {

class Feature1001BatteryVoltage : public Feature,
                                  public FeatureCreator<Feature1001BatteryVoltage>,
                                  public IFeature1001BatteryVoltage {
public:
    Feature1001BatteryVoltage(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    bool GetBatteryInfo(BatteryInfo& info) override;
    // True when function 1 is answered with at least one byte; the content of the reply is not
    // used.
    bool CallFunction1() override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
