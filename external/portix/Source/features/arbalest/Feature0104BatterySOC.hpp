/*
 * Declares the battery feature, which the framework builds through FeatureCreator. It has two
 * requests that return futures of the decoded status and voltage. Its report hook publishes status
 * changes from event 0 and ignores other events.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/arbalest/interfaces/IFeature0104BatterySOC.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0104BatterySOC : public Feature,
                              public FeatureCreator<Feature0104BatterySOC>,
                              public IFeature0104BatterySOC {
public:
    Feature0104BatterySOC(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    future<BatteryStatus> getBatteryStatus() override;
    future<VoltageInfo> getVoltageInfo() override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
