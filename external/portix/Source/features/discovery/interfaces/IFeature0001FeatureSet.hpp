#pragma once

// Feature set 0x0001 of VXP 2.0 and the Arbalest family: how many features a
// device lists and which feature id sits at an index.

#include <cstdint>

#include "core/future.hpp"

namespace portix {

class IFeature0001FeatureSet {
public:
    struct GetCountResponse {
        std::uint32_t count = 0;
    };

    struct GetFeatureIdResponse {
        std::uint32_t featureId = 0;
        bool typeBit5 = false;
        bool typeBit6 = false;
        bool typeBit7 = false;
        bool typeBit4 = false;
        std::uint32_t version = 0;
    };

    virtual ~IFeature0001FeatureSet() = default;
    virtual bool GetCount(std::uint32_t* count) = 0;
    virtual future<GetCountResponse> GetCount() = 0;
    virtual future<GetFeatureIdResponse> GetFeatureId(int featureIndex) = 0;
    virtual bool GetFeatureId(int featureIndex, int* featureId, bool* typeBit5, bool* typeBit6,
                              bool* typeBit7, int* version, bool* typeBit4) = 0;
};

} // namespace portix
