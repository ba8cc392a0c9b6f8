#pragma once

// Per-key lighting (0x8080): key colours by key group, read page by page and
// written in chunks of fourteen, then flushed to the lighting.

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"

namespace portix {

class IIFeature8080PerKeyLighting {
public:
    // The wire form of one entry: key id (0 marks an empty entry), then three
    // colour bytes.
    struct KeyColor {
        std::uint8_t keyId = 0;
        std::uint8_t c1 = 0;
        std::uint8_t c2 = 0;
        std::uint8_t c3 = 0;

        friend bool operator==(const KeyColor&, const KeyColor&) = default;
    };

    struct PerKeyInfo {
        std::uint16_t first = 0;
        std::uint16_t second = 0;
        std::uint16_t third = 0;
    };

    struct KeyGroupInfo {
        std::int32_t keyCount = 0;
        std::uint8_t first = 0;
        std::uint8_t second = 0;
        std::uint8_t third = 0;
    };

    virtual ~IIFeature8080PerKeyLighting() = default;
    virtual bool GetInfo(PerKeyInfo& info) = 0;
    virtual bool GetKeyGroupInfo(std::uint16_t group, KeyGroupInfo& info) = 0;
    // Replaces `colors` with the group's non-empty entries; a failure part-way
    // leaves the pages read so far.
    virtual bool GetKeyColors(std::uint16_t group, Byte selector,
                              std::vector<KeyColor>& colors) = 0;
    virtual bool GetKeyColors(std::uint16_t group, std::vector<KeyColor>& colors) = 0;
    virtual bool SetKeyColors(std::uint16_t group, const std::vector<KeyColor>& colors) = 0;
    virtual bool SetAllKeysToColor(std::uint16_t group, Byte c1, Byte c2, Byte c3) = 0;
    virtual bool Flush(Byte persistence) = 0;
    virtual bool Flush() = 0;
    // The future follows the first chunk, which is queued last.
    virtual future<void> SetKeyColorsAsync(std::uint16_t group,
                                           const std::vector<KeyColor>& colors) = 0;
    virtual future<void> SetAllKeysToColorAsync(std::uint16_t group, Byte c1, Byte c2, Byte c3) = 0;
    virtual future<void> FlushAsync(Byte persistence) = 0;
    virtual future<void> FlushAsync() = 0;
};

class IFeature8080PerKeyLighting : public IIFeature8080PerKeyLighting {
public:
    ~IFeature8080PerKeyLighting() override = default;
};

} // namespace portix
