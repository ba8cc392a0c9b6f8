/*
 * Declares the hybrid-tracking class over Feature, FeatureCreator and its interface; the getters
 * return false on a failed request and leave their output untouched.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2400HybridTracking.hpp"

namespace portix {

class Feature2400HybridTracking : public Feature,
                                  public FeatureCreator<Feature2400HybridTracking>,
                                  public IFeature2400HybridTracking {
public:
    Feature2400HybridTracking(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    bool GetHybridTracking(bool& enabled) override;
    bool SetHybridTracking(unsigned char value) override;
    // Also fails, leaving mode unchanged, for any byte other than 0x00, 0x01 or 0xFF.
    bool GetReportingMode(unsigned int& mode) override;
    bool SetReportingMode(unsigned char mode) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
