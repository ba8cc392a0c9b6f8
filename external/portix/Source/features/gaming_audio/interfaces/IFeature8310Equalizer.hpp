#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"

namespace portix {

// Equalizer (0x8310): its description (band count and four further bytes), one
// 16-bit word per band read in runs from a start band, one signed byte per
// band read and written as a whole list, and an on/off flag.
class IFeature8310Equalizer {
public:
    struct EqualizerInfo {
        std::uint32_t bandCount = 0;
        std::uint32_t byte1 = 0;
        std::uint32_t byte2 = 0;
        std::uint8_t byte3 = 0;
        std::uint8_t byte4 = 0;

        friend bool operator==(const EqualizerInfo&, const EqualizerInfo&) = default;
    };

    // What one parameter block holds behind `first` in setBandBytes.
    static constexpr std::size_t kMostBandBytes = 15;

    virtual ~IFeature8310Equalizer() = default;
    virtual bool getEqualizerInfo(EqualizerInfo& info) = 0;
    // Replaces `words` with the bands from startBand on that one reply holds.
    virtual bool getBandWords(int startBand, std::vector<int>& words) = 0;
    // Appends one value per band, -128 to 127.
    virtual bool getBandBytes(std::vector<int>& values) = 0;
    virtual bool setBandBytes(const Byte& first, const std::vector<int>& values) = 0;
    virtual bool getEqualizerFlag(unsigned int& value) = 0;
    virtual bool setEqualizerFlag(const unsigned int& value) = 0;
};

} // namespace portix
