#pragma once

// Colour LED effects (0x8070): lighting zones, each with the effects the
// device can play on it; effects started by position or by the device's ids.
// Functions 4 to 13 exist from feature version 1 on.

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

class IIFeature8070ColorLEDEffects {
public:
    struct ZoneInfo {
        std::int32_t zoneIndex = 0;
        std::int32_t zoneId = 0;
        std::int32_t effectCount = 0;
        std::int32_t fourth = 0;
    };

    struct EffectInfo {
        std::int32_t effectId = -1;
        std::uint16_t first = 0;
        std::uint16_t second = 0;
    };

    // One zone of the cache: its position in the cache is its zone index, the
    // position of an effect in `effects` its effect index.
    struct ZoneRecord {
        std::int32_t zoneId = 0;
        std::vector<EffectInfo> effects;
    };

    struct WordQuartet {
        std::int32_t w0 = 0;
        std::int32_t w1 = 0;
        std::int32_t w2 = 0;
        std::int32_t w3 = 0;
    };

    class Report {
    public:
        virtual void onSyncReport(const std::vector<Byte>& /*payload*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8070ColorLEDEffects() = default;
    virtual bool GetInfo(std::int32_t& zoneCount, std::int32_t& first, std::int32_t& second) = 0;
    virtual bool GetZoneInfo(int zoneIndex, ZoneInfo& info) = 0;
    virtual bool GetZoneEffect(int zoneIndex, std::int32_t& effectIndex, std::vector<Byte>& params,
                               Byte selector) = 0;
    virtual bool GetZoneEffectInfo(int zoneIndex, int effectIndex, EffectInfo& info) = 0;
    // With noWait the request is queued (superseding a waiting one for the
    // same zone) and true returned at once.
    virtual bool SetZoneEffectByIndex(int zoneIndex, int effectIndex,
                                      const std::vector<Byte>& params, bool noWait) = 0;
    virtual bool SetZoneEffect(const std::int32_t& zoneId, const std::int32_t& effectId,
                               const std::vector<Byte>& params, bool noWait) = 0;
    virtual bool SetEffectOnAllZones(const std::int32_t& effectId, const std::vector<Byte>& params,
                                     bool noWait) = 0;
    virtual future<void> SetZoneEffectByIndexAsync(int zoneIndex, int effectIndex,
                                                   const std::vector<Byte>& params) = 0;
    // Unknown ids give a future that has already completed; nothing is sent.
    virtual future<void> SetZoneEffectAsync(const std::int32_t& zoneId,
                                            const std::int32_t& effectId,
                                            const std::vector<Byte>& params) = 0;
    virtual bool HasExtendedFunctions() = 0;
    // Every output may be null.
    virtual bool GetTripletById(std::uint16_t id, Byte* byte2, Byte* byte3, Byte* byte4,
                                Byte* byte0, Byte* byte1) = 0;
    virtual bool SetTripletById(std::uint16_t id, Byte first, Byte second, Byte third) = 0;
    virtual bool GetWordQuartet(Byte first, const Byte& second, WordQuartet& quartet) = 0;
    virtual bool GetTwoFlags(bool& first, bool& second) = 0;
    virtual bool SetTwoBytes(Byte first, Byte second) = 0;
    // Appends reply bytes 1 on to `bytes`.
    virtual bool GetZoneData(int zoneIndex, std::int32_t& first, std::vector<Byte>& bytes) = 0;
    virtual bool SendZoneIndex(int zoneIndex) = 0;
    virtual bool SendByte(Byte value) = 0;
    virtual bool GetZoneTriplet(int zoneIndex, std::int32_t& first, std::int32_t& second,
                                std::int32_t& third) = 0;
    virtual bool SetZoneWord(int zoneIndex, std::uint16_t value) = 0;
};

class IFeature8070ColorLEDEffects : public IIFeature8070ColorLEDEffects,
                                    public Producer<IIFeature8070ColorLEDEffects::Report> {
public:
    ~IFeature8070ColorLEDEffects() override = default;
};

} // namespace portix
