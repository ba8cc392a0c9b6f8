/*
 * Declares the root feature's three calls, each returning a future, and the records their replies
 * decode into.
 */
#pragma once

// Root feature 0x0102 of the VLP protocol (kind 5), at index 0.

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"

namespace portix {

class IFeature0102Root {
public:
    struct GetFeatureResponse {
        std::uint32_t featureId = 0;
        std::uint32_t featureIndex = 0;
        // Bit 6 of reply byte 3.
        bool typeBit6 = false;
        std::uint32_t version = 0;
        std::uint32_t featureValue = 0;
    };

    struct ProtocolCapabilitiesResponse {
        // byte0 and byte1 are reply bytes 0 and 1; bits is the big-endian 32-bit value in bytes
        // 2..5.
        std::uint32_t byte0 = 0;
        std::uint32_t byte1 = 0;
        std::uint32_t bits = 0;
    };

    virtual ~IFeature0102Root() = default;
    virtual future<GetFeatureResponse> GetFeature(std::uint16_t featureId, int cacheMode) = 0;
    virtual future<ProtocolCapabilitiesResponse> ProtocolCapabilities() = 0;
    virtual future<std::vector<Byte>> Echo(std::vector<Byte> params) = 0;
};

} // namespace portix
