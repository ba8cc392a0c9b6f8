#pragma once

// Multi-lightbar (0x8088): capabilities of the feature and of each lightbar,
// and a lightbar parameter block of at most five entries.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"

namespace portix {

class IIFeature8088MultiLightbar {
public:
    using LightbarEntry = std::array<Byte, 3>;

    struct LightbarParams {
        std::uint8_t first = 0;  // low four bits sent
        std::uint8_t second = 0; // low two bits sent
        std::uint32_t third = 0; // low two bits sent
        std::vector<LightbarEntry> entries;
    };

    virtual ~IIFeature8088MultiLightbar() = default;
    virtual future<unsigned char> getCapabilities() = 0;
    virtual future<unsigned char> GetLightbarCapabilities(const Byte& lightbar) = 0;
    // More than five entries do not fit the block: the future fails with
    // Vxp20InvalidArgument and nothing is sent.
    virtual future<void> SetLightbarParams(LightbarParams params) = 0;
};

class IFeature8088MultiLightbar : public IIFeature8088MultiLightbar {
public:
    ~IFeature8088MultiLightbar() override = default;
};

} // namespace portix
