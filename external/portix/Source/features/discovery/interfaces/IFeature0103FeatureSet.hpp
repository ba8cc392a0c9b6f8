#pragma once

// Feature set 0x0103 of the VLP protocol (kind 5).

#include <cstdint>
#include <vector>

#include "core/future.hpp"

namespace portix {

class IFeature0103FeatureSet {
public:
    struct GetCountResponse {
        std::uint32_t count = 0;
    };

    // The 9-byte feature record of the protocol.
    struct GetFeatureIdResponse {
        std::uint32_t featureIndex = 0;
        std::uint32_t featureId = 0;
        bool typeBit6 = false;
        std::uint32_t version = 0;
        std::uint32_t featureValue = 0;
    };

    struct GetAllFeatureIdsResponse {
        std::vector<GetFeatureIdResponse> features;
    };

    virtual ~IFeature0103FeatureSet() = default;
    virtual future<GetCountResponse> GetCount() = 0;
    virtual future<GetFeatureIdResponse> GetFeatureId(int index) = 0;
    virtual future<GetAllFeatureIdsResponse> GetAllFeatureIds() = 0;
};

} // namespace portix
