#pragma once

// Root feature 0x0000 of VXP 2.0 and the Arbalest family, always at index 0:
// feature id -> index lookup, the protocol probe request and pings.

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"

namespace portix {

class IFeature0000Root {
public:
    struct GetFeatureResponse {
        std::uint32_t featureIndex = 0;
        bool typeBit7 = false;
        bool typeBit6 = false;
        bool typeBit5 = false;
        bool typeBit4 = false;
        std::uint32_t version = 0;
    };

    struct TargetSwResponse {
        std::uint32_t byte0 = 0;
        std::uint32_t byte1 = 0;
    };

    virtual ~IFeature0000Root() = default;
    virtual bool GetFeature(std::uint16_t featureId, int* featureIndex, bool* typeBit7,
                            bool* typeBit6, bool* typeBit5, int* version, int cacheMode,
                            bool* typeBit4 = nullptr) = 0;
    virtual future<GetFeatureResponse> GetFeature(std::uint16_t featureId, int cacheMode) = 0;
    virtual bool TargetSw(std::uint8_t* byte0, std::uint32_t* byte1) = 0;
    virtual future<TargetSwResponse> TargetSw() = 0;
    virtual bool Ping(std::uint8_t value) = 0;
    // The asynchronous Ping; it takes the same argument as the synchronous one.
    virtual future<void> PingAsync(std::uint8_t value) = 0;
    virtual bool PingRaw(std::uint8_t value, std::uint8_t* first, std::uint8_t* second,
                         std::uint8_t* third) = 0;
    virtual future<std::vector<Byte>> PingRaw(std::uint8_t value) = 0;
};

} // namespace portix
