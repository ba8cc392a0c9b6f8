/*
 * Declares Feature8061ExtendedAdjustableReportRate over the Feature base, its FeatureCreator mixin
 * and IFeature8061ExtendedAdjustableReportRate, adding rate reads per connection type and a
 * handler for rate-change reports.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8061ExtendedAdjustableReportRate.hpp"

namespace portix {

class Feature8061ExtendedAdjustableReportRate
    : public Feature,
      public FeatureCreator<Feature8061ExtendedAdjustableReportRate>,
      public IFeature8061ExtendedAdjustableReportRate {
public:
    Feature8061ExtendedAdjustableReportRate(int feature_id, int feature_index,
                                            std::weak_ptr<IDevice> device, int protocol_kind);

    // type selects which connection's list is read; the result goes out through kit::output.
    bool GetReportRateList(ConnectionType type, Byte* list) override;
    bool GetCurrentReportRateList(Byte* list) override;
    bool GetReportRate(ConnectionType type, ReportRate& rate) override;
    // Sends the rate alone, with no connection type.
    bool SetReportRate(const ReportRate& rate) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
