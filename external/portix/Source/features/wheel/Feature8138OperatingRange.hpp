/*
 * Declares the operating range feature on the Feature base and the IFeature8138OperatingRange
 * interface. It reads the range bounds, reads the current range, sets a new range and receives the
 * wheel's range reports through onFeatureReport.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8138OperatingRange.hpp"

namespace portix {

class Feature8138OperatingRange : public Feature,
                                  public FeatureCreator<Feature8138OperatingRange>,
                                  public IFeature8138OperatingRange {
public:
    Feature8138OperatingRange(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    bool getInfo(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* third) override;
    bool getOperatingRange(std::uint16_t* value) override;
    bool setOperatingRange(std::uint16_t value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
