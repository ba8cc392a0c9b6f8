/*
 * Declares the legacy axis response curve feature: a Feature bound to a device by id and index,
 * built through FeatureCreator, and implementing IFeature80A3LegacyAxisResponseCurve. Each of its
 * five calls sends one request and returns false if that request fails.
 */
#pragma once

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature80A3LegacyAxisResponseCurve.hpp"

namespace portix {

class Feature80A3LegacyAxisResponseCurve
    : public Feature,
      public FeatureCreator<Feature80A3LegacyAxisResponseCurve>,
      public IFeature80A3LegacyAxisResponseCurve {
public:
    Feature80A3LegacyAxisResponseCurve(int feature_id, int feature_index,
                                       std::weak_ptr<IDevice> device, int protocol_kind);

    bool GetAxisCount(int* count) override;
    bool GetAxisInfo(std::uint8_t axis, int* first, int* second, int* third,
                     std::uint8_t* fourth) override;
    bool GetCurve(std::uint8_t axis, LegacyCurveSettings* settings) override;
    bool SetCurve(std::uint8_t axis, const LegacyCurveSettings& settings) override;
    bool GetResponse(std::uint8_t axis, std::uint16_t input, int* output) override;
};

} // namespace portix
