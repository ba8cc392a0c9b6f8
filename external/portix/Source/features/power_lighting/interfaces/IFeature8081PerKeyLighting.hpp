#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"

namespace portix {

// Per-key RGB zones (0x8081): zone colours in several encodings, each fitting
// one 16-byte parameter block, and the end of a lighting frame. Every setting
// exists synchronous (reply tested), asynchronous (reply not examined) and as
// a frame builder that sends nothing.
class IFeature8081PerKeyLighting {
public:
    struct RgbColor {
        Byte red = 0;
        Byte green = 0;
        Byte blue = 0;
    };

    // A first entry of zone 0xFF is passed over by the reply test.
    struct RgbZone {
        Byte zone = 0;
        Byte red = 0;
        Byte green = 0;
        Byte blue = 0;
    };

    struct ConsecutiveRgbZones {
        Byte first_zone = 0;
        std::vector<RgbColor> colors;
    };

    struct RgbZonesDeltaCompression {
        std::array<Byte, 8> reserved{}; // read by no operation
        Byte first_zone = 0;
        std::array<Byte, 15> packed{}; // sent unchanged
    };

    // Byte 0: the range's first zone (0xFF ends the reply test); bytes 1 to 4
    // are sent unchanged.
    using RgbZoneRange = std::array<Byte, 5>;

    struct RgbZonesSingleValue {
        RgbColor color;
        std::vector<Byte> zones;
    };

    // Bytes 0 and 1 hold the query; a reply replaces all 16.
    using RgbZonesInfo = std::array<Byte, 16>;

    // What one 16-byte block holds; longer arguments are refused unsent.
    static constexpr std::size_t kMostZones = 4;
    static constexpr std::size_t kMostColors = 5;
    static constexpr std::size_t kMostRanges = 3;
    static constexpr std::size_t kMostZoneIds = 13;

    virtual ~IFeature8081PerKeyLighting() = default;
    virtual bool GetInfo(RgbZonesInfo& info) = 0;
    virtual bool SetIndividualRgbZones(std::vector<RgbZone> zones) = 0;
    virtual bool SetConsecutiveRgbZones(ConsecutiveRgbZones zones) = 0;
    virtual bool
    SetConsecutiveRgbZonesDeltaCompression_5bit(const RgbZonesDeltaCompression& zones) = 0;
    virtual bool
    SetConsecutiveRgbZonesDeltaCompression_4bit(const RgbZonesDeltaCompression& zones) = 0;
    virtual bool SetRangeRgbZones(std::vector<RgbZoneRange> ranges) = 0;
    virtual bool SetRgbZonesSingleValue(RgbZonesSingleValue zones) = 0;
    virtual bool FrameEnd(std::uint8_t a, std::uint16_t b, std::uint16_t c) = 0;
    virtual future<void> SetIndividualRgbZones_Async(std::vector<RgbZone> zones) = 0;
    virtual future<void> SetConsecutiveRgbZones_Async(ConsecutiveRgbZones zones) = 0;
    virtual future<void>
    SetConsecutiveRgbZonesDeltaCompression_5bit_Async(const RgbZonesDeltaCompression& zones) = 0;
    virtual future<void>
    SetConsecutiveRgbZonesDeltaCompression_4bit_Async(const RgbZonesDeltaCompression& zones) = 0;
    virtual future<void> SetRangeRgbZones_Async(std::vector<RgbZoneRange> ranges) = 0;
    virtual future<void> SetRgbZonesSingleValue_Async(RgbZonesSingleValue zones) = 0;
    virtual future<void> FrameEnd_Async(std::uint8_t a, std::uint16_t b, std::uint16_t c) = 0;
    virtual std::vector<Byte> SetIndividualRgbZones_Request(std::vector<RgbZone> zones) = 0;
    virtual std::vector<Byte> SetConsecutiveRgbZones_Request(ConsecutiveRgbZones zones) = 0;
    virtual std::vector<Byte>
    SetConsecutiveRgbZonesDeltaCompression_5bit_Request(const RgbZonesDeltaCompression& zones) = 0;
    virtual std::vector<Byte>
    SetConsecutiveRgbZonesDeltaCompression_4bit_Request(const RgbZonesDeltaCompression& zones) = 0;
    virtual std::vector<Byte> SetRangeRgbZones_Request(std::vector<RgbZoneRange> ranges) = 0;
    virtual std::vector<Byte> SetRgbZonesSingleValue_Request(RgbZonesSingleValue zones) = 0;
    virtual std::vector<Byte> FrameEnd_Request(std::uint8_t a, std::uint16_t b,
                                               std::uint16_t c) = 0;
};

} // namespace portix
