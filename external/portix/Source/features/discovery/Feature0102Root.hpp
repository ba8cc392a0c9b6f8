/*
 * Declares the root feature class. It takes its constructor and request plumbing from Feature, its
 * registration from FeatureCreator and its public calls from IFeature0102Root. It overrides the
 * three calls and adds static reply decoders that need no instance.
 */
#pragma once

#include "features/discovery/interfaces/IFeature0102Root.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0102Root : public Feature,
                        public FeatureCreator<Feature0102Root>,
                        public IFeature0102Root {
public:
    using Feature::Feature;

    future<GetFeatureResponse> GetFeature(std::uint16_t featureId, int cacheMode) override;
    future<ProtocolCapabilitiesResponse> ProtocolCapabilities() override;
    future<std::vector<Byte>> Echo(std::vector<Byte> params) override;

    static GetFeatureResponse DecodeGetFeature(const std::vector<Byte>& payload);
    static ProtocolCapabilitiesResponse
    DecodeProtocolCapabilities(const std::vector<Byte>& payload);
};

} // namespace portix
