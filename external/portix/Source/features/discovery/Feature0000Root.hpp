/*
 * Declares the root feature over Feature, with FeatureCreator instantiated for this class. Each
 * request (GetFeature, TargetSw, Ping, PingRaw) comes both as a call returning bool with
 * out-pointers and as a call returning a future of the reply. DecodeGetFeature is a static decoder
 * for the GetFeature payload.
 */
#pragma once

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/framework/IFeature0000Root.hpp"

namespace portix {

class Feature0000Root : public Feature,
                        public FeatureCreator<Feature0000Root>,
                        public IFeature0000Root {
public:
    using Feature::Feature;

    // typeBit4 defaults to null, so callers that do not want bit 4 may leave it out.
    bool GetFeature(std::uint16_t featureId, int* featureIndex, bool* typeBit7, bool* typeBit6,
                    bool* typeBit5, int* version, int cacheMode, bool* typeBit4 = nullptr) override;
    future<GetFeatureResponse> GetFeature(std::uint16_t featureId, int cacheMode) override;
    bool TargetSw(std::uint8_t* byte0, std::uint32_t* byte1) override;
    future<TargetSwResponse> TargetSw() override;
    bool Ping(std::uint8_t value) override;
    future<void> PingAsync(std::uint8_t value) override;
    bool PingRaw(std::uint8_t value, std::uint8_t* first, std::uint8_t* second,
                 std::uint8_t* third) override;
    future<std::vector<Byte>> PingRaw(std::uint8_t value) override;

    // Decodes a GetFeature reply payload; missing bytes read as 0.
    static GetFeatureResponse DecodeGetFeature(const std::vector<Byte>& payload, bool with_bit4);
};

} // namespace portix
