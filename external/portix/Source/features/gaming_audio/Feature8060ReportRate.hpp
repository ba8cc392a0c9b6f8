/*
 * Declares Feature8060ReportRate over the Feature base, its FeatureCreator mixin and
 * IFeature8060ReportRate; it has request methods only and overrides no onFeatureReport.
 */
#pragma once

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8060ReportRate.hpp"

namespace portix {

class Feature8060ReportRate : public Feature,
                              public FeatureCreator<Feature8060ReportRate>,
                              public IFeature8060ReportRate {
public:
    Feature8060ReportRate(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    // Both getters write through pointers, which must be non-null for the call to succeed.
    bool GetReportRateList(Byte* list) override;
    bool GetReportRate(Byte* rate) override;
    bool SetReportRate(Byte rate) override;
};

} // namespace portix
