#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/power_lighting/interfaces/IFeature8070ColorLEDEffects.hpp"

namespace portix {

class Feature8070ColorLEDEffects : public Feature,
                                   public FeatureCreator<Feature8070ColorLEDEffects>,
                                   public IFeature8070ColorLEDEffects {
public:
    Feature8070ColorLEDEffects(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                               int protocol_kind);

    bool GetInfo(std::int32_t& zoneCount, std::int32_t& first, std::int32_t& second) override;
    bool GetZoneInfo(int zoneIndex, ZoneInfo& info) override;
    bool GetZoneEffect(int zoneIndex, std::int32_t& effectIndex, std::vector<Byte>& params,
                       Byte selector) override;
    bool GetZoneEffectInfo(int zoneIndex, int effectIndex, EffectInfo& info) override;
    bool SetZoneEffectByIndex(int zoneIndex, int effectIndex, const std::vector<Byte>& params,
                              bool noWait) override;
    bool SetZoneEffect(const std::int32_t& zoneId, const std::int32_t& effectId,
                       const std::vector<Byte>& params, bool noWait) override;
    bool SetEffectOnAllZones(const std::int32_t& effectId, const std::vector<Byte>& params,
                             bool noWait) override;
    future<void> SetZoneEffectByIndexAsync(int zoneIndex, int effectIndex,
                                           const std::vector<Byte>& params) override;
    future<void> SetZoneEffectAsync(const std::int32_t& zoneId, const std::int32_t& effectId,
                                    const std::vector<Byte>& params) override;
    bool HasExtendedFunctions() override;
    bool GetTripletById(std::uint16_t id, Byte* byte2, Byte* byte3, Byte* byte4, Byte* byte0,
                        Byte* byte1) override;
    bool SetTripletById(std::uint16_t id, Byte first, Byte second, Byte third) override;
    bool GetWordQuartet(Byte first, const Byte& second, WordQuartet& quartet) override;
    bool GetTwoFlags(bool& first, bool& second) override;
    bool SetTwoBytes(Byte first, Byte second) override;
    bool GetZoneData(int zoneIndex, std::int32_t& first, std::vector<Byte>& bytes) override;
    bool SendZoneIndex(int zoneIndex) override;
    bool SendByte(Byte value) override;
    bool GetZoneTriplet(int zoneIndex, std::int32_t& first, std::int32_t& second,
                        std::int32_t& third) override;
    bool SetZoneWord(int zoneIndex, std::uint16_t value) override;

    // Asked of the root feature once; 255 while it is not known.
    int version() override;
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

    // A copy of the zone cache, for diagnostics; empty until it is loaded.
    std::vector<ZoneRecord> zones();

private:
    // Loads the zone cache when it is empty; false when that fails.
    bool load_zone_cache();
    // Whether the index names a zone of the cache as it is.
    bool zone_cached(int zoneIndex);
    // Loads the cache and checks the index against it.
    bool zone_in_range(int zoneIndex);
    // GetZoneInfo's request and decoding, without loading or checking.
    bool query_zone_info(int zoneIndex, ZoneInfo& info);
    // The positions of the effect with these ids, when the cache has it.
    std::optional<std::pair<int, int>> find_effect(std::int32_t zoneId, std::int32_t effectId,
                                                   bool stop_at_first_zone);
    std::optional<std::vector<Byte>> gated(int function, std::vector<Byte> params);

    // Held across a whole load, so a cache is loaded once however many
    // threads ask at the same time; lookups copy what they need under it.
    std::mutex zones_mutex_; // guards zones_
    std::vector<ZoneRecord> zones_;
    std::atomic<int> version_{kit::kUnknownVersion};
};

} // namespace portix
