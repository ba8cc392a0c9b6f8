/*
 * Drives a device's colour-LED effects: zones, each with a list of effects, plus settings per
 * zone. load_zone_cache fills zones_ once from GetInfo, query_zone_info and GetZoneEffectInfo.
 * Calls that take a zone index check it against that cache, and calls that take zone and effect
 * ids turn them into indexes through find_effect before SetZoneEffectByIndex sends them. The calls
 * routed through gated are sent only when version() is 1-254. Setting an effect can wait for the
 * reply, queue it with send_async under the same_zone check, or return a future.
 */
#include "features/power_lighting/Feature8070ColorLEDEffects.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

enum Function : int {
    kGetInfo = 0,
    kGetZoneInfo = 1,
    kGetEffectInfo = 2,
    kSetEffect = 3,
    kGetTriplet = 4,
    kSetTriplet = 5,
    kGetQuartet = 6,
    kGetFlags = 7,
    kSetTwoBytes = 8,
    kGetZoneData = 9,
    kSendZoneIndex = 10,
    kSendByte = 11,
    kGetZoneTriplet = 12,
    kSetZoneWord = 13,
    kGetZoneEffect = 14,
};

constexpr std::uint16_t kFeatureId = 0x8070;
// The bound passed to payload::slice when GetZoneEffect copies effect parameters from byte 2 of
// the reply.
constexpr std::size_t kZoneEffectBytes = 10;

// A newer effect for the same zone replaces one still waiting to be sent.
bool same_zone(const std::vector<Byte>& waiting, const std::vector<Byte>& incoming) {
    // Only the first bytes are compared, so a waiting {02 05 ..} and an incoming {02 07 ..} match.
    // An empty vector never matches.
    return !waiting.empty() && !incoming.empty() && waiting[0] == incoming[0];
}

std::vector<Byte> effect_params(int zoneIndex, int effectIndex, const std::vector<Byte>& params) {
    // Zone and effect come first, then the caller's bytes: zone 1, effect 3 and params {FF 00 00}
    // give {01 03 FF 00 00}. Both indexes are cut to one byte.
    std::vector<Byte> out{static_cast<Byte>(zoneIndex), static_cast<Byte>(effectIndex)};
    out.insert(out.end(), params.begin(), params.end());
    return out;
}

// Reads a big-endian 16-bit value at offset into an int32.
std::int32_t word(const std::vector<Byte>& p, std::size_t offset) {
    return payload::be16(p, offset);
}

} // namespace

Feature8070ColorLEDEffects::Feature8070ColorLEDEffects(int feature_id, int feature_index,
                                                       std::weak_ptr<IDevice> device,
                                                       int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

int Feature8070ColorLEDEffects::version() {
    return kit::root_version(*this, kFeatureId, protocol_kind(), version_);
}

bool Feature8070ColorLEDEffects::HasExtendedFunctions() {
    // Version 0 and the unknown value 255 both mean no extended functions. Each call goes through
    // version(), which asks the root feature until it has an answer.
    const int v = version();
    return v >= 1 && v <= 254;
}

std::optional<std::vector<Byte>> Feature8070ColorLEDEffects::gated(int function,
                                                                   std::vector<Byte> params) {
    // Fails without sending anything and without setting a last error here.
    if (!HasExtendedFunctions()) {
        return std::nullopt;
    }
    return kit::request(*this, {.function = function, .params = std::move(params)});
}

bool Feature8070ColorLEDEffects::GetInfo(std::int32_t& zoneCount, std::int32_t& first,
                                         std::int32_t& second) {
    // zoneCount is reset first, so a failure reports zero zones; first and second keep their old
    // values.
    zoneCount = 0;
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = 1});
    if (!p) {
        return false;
    }
    zoneCount = payload::u8(*p, 0);
    first = word(*p, 1);
    second = word(*p, 3);
    return true;
}

bool Feature8070ColorLEDEffects::query_zone_info(int zoneIndex, ZoneInfo& info) {
    info.zoneIndex = zoneIndex;
    info.zoneId = 0;
    info.effectCount = 0;
    // The zone index goes out with a zero second byte.
    const auto p = kit::request(*this, {.function = kGetZoneInfo,
                                        .params = {static_cast<Byte>(zoneIndex), 0x00},
                                        .min_length = 5});
    if (!p) {
        return false;
    }
    // The reply echoes the zone index in byte 0. A different zone, for example asking for 2 and
    // getting 3, is rejected with CommandResponseInvalid.
    if (payload::u8(*p, 0) != static_cast<Byte>(zoneIndex)) {
        set_last_error_code(ErrorCode::CommandResponseInvalid);
        return false;
    }
    info.zoneId = word(*p, 1);
    info.effectCount = payload::u8(*p, 3);
    info.fourth = payload::u8(*p, 4);
    return true;
}

bool Feature8070ColorLEDEffects::load_zone_cache() {
    // The lock is held across every device request below. GetInfo, query_zone_info and
    // GetZoneEffectInfo must therefore not take zones_mutex_, because std::mutex is not recursive.
    std::lock_guard lock(zones_mutex_);
    // A cache holding zones counts as loaded. A device that reports zero zones leaves it empty, so
    // every later call asks again.
    if (!zones_.empty()) {
        return true;
    }
    std::int32_t count = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
    if (!GetInfo(count, first, second)) {
        return false;
    }
    // Built aside and published whole: a failure part-way leaves the cache empty.
    std::vector<ZoneRecord> zones;
    // Each zone's effects are requested one by one once its info gives their count. Any failed
    // request ends the load with false.
    for (int i = 0; i < count; ++i) {
        ZoneInfo info;
        if (!query_zone_info(i, info)) {
            return false;
        }
        ZoneRecord zone{info.zoneId, {}};
        for (int k = 0; k < info.effectCount; ++k) {
            EffectInfo effect;
            if (!GetZoneEffectInfo(i, k, effect)) {
                return false;
            }
            zone.effects.push_back(effect);
        }
        zones.push_back(std::move(zone));
    }
    zones_ = std::move(zones);
    return true;
}

bool Feature8070ColorLEDEffects::zone_cached(int zoneIndex) {
    std::lock_guard lock(zones_mutex_);
    // A negative index is no position in the cache either.
    return zoneIndex >= 0 && static_cast<std::size_t>(zoneIndex) < zones_.size();
}

bool Feature8070ColorLEDEffects::zone_in_range(int zoneIndex) {
    return load_zone_cache() && zone_cached(zoneIndex);
}

std::vector<IIFeature8070ColorLEDEffects::ZoneRecord> Feature8070ColorLEDEffects::zones() {
    std::lock_guard lock(zones_mutex_);
    return zones_;
}

bool Feature8070ColorLEDEffects::GetZoneInfo(int zoneIndex, ZoneInfo& info) {
    // The cache is loaded only so the index can be checked; the info returned comes from a fresh
    // request, not from the cache.
    if (!load_zone_cache()) {
        return false;
    }
    // The output is reset before the range check, so an out-of-range index comes back with its own
    // index and zero id and count.
    info.zoneIndex = zoneIndex;
    info.zoneId = 0;
    info.effectCount = 0;
    if (!zone_cached(zoneIndex)) {
        return false;
    }
    return query_zone_info(zoneIndex, info);
}

bool Feature8070ColorLEDEffects::GetZoneEffect(int zoneIndex, std::int32_t& effectIndex,
                                               std::vector<Byte>& params, Byte selector) {
    if (!zone_in_range(zoneIndex)) {
        return false;
    }
    // Cleared only after the range check: an out-of-range zone leaves params as they were, while a
    // failed request leaves them empty and effectIndex unchanged.
    params.clear();
    const auto p = kit::request(
        *this, {.function = kGetZoneEffect, .params = {static_cast<Byte>(zoneIndex), selector}});
    if (!p) {
        return false;
    }
    // Byte 1 is the effect index, and the parameters follow from byte 2.
    effectIndex = payload::u8(*p, 1);
    params = payload::slice(*p, 2, kZoneEffectBytes);
    return true;
}

bool Feature8070ColorLEDEffects::GetZoneEffectInfo(int zoneIndex, int effectIndex,
                                                   EffectInfo& info) {
    // -1 marks an effect whose info could not be read; first and second keep their old values.
    info.effectId = -1;
    // Zone and effect index go first, followed by two zero bytes.
    const auto p = kit::request(
        *this, {.function = kGetEffectInfo,
                .params = {static_cast<Byte>(zoneIndex), static_cast<Byte>(effectIndex), 0, 0},
                .min_length = 4});
    if (!p) {
        return false;
    }
    info.effectId = word(*p, 2);
    info.first = payload::be16(*p, 4);
    info.second = payload::be16(*p, 6);
    return true;
}

bool Feature8070ColorLEDEffects::SetZoneEffectByIndex(int zoneIndex, int effectIndex,
                                                      const std::vector<Byte>& params,
                                                      bool noWait) {
    auto bytes = effect_params(zoneIndex, effectIndex, params);
    // Waiting path: one request, whose success is the result.
    if (!noWait) {
        return kit::request(*this, {.function = kSetEffect, .params = std::move(bytes)})
            .has_value();
    }
    // Queued path: the returned future is dropped and true comes back whether or not the device
    // accepts the effect. same_zone is passed as the queue check.
    send_async(kSetEffect, bytes, 0, &same_zone, {}, 0, 0).ignore();
    return true;
}

future<void>
Feature8070ColorLEDEffects::SetZoneEffectByIndexAsync(int zoneIndex, int effectIndex,
                                                      const std::vector<Byte>& params) {
    // Unlike the noWait path, the outcome reaches the caller through the future, with same_zone
    // passed as its check as well.
    return kit::request_async(
        *this,
        {.function = kSetEffect,
         .params = effect_params(zoneIndex, effectIndex, params),
         .check = &same_zone},
        "decoding Feature8070ColorLEDEffects::SetZoneEffectByIndexAsync response");
}

std::optional<std::pair<int, int>>
Feature8070ColorLEDEffects::find_effect(std::int32_t zoneId, std::int32_t effectId,
                                        bool stop_at_first_zone) {
    // Returns the first match in zone order. With stop_at_first_zone only the first zone carrying
    // zoneId is searched; otherwise later zones with the same id are searched too. Example: zone 0
    // (id 5, no effect 9) and zone 1 (id 5, with effect 9) give zone 1 with false and nothing with
    // true.
    std::lock_guard lock(zones_mutex_);
    for (std::size_t z = 0; z < zones_.size(); ++z) {
        if (zones_[z].zoneId != zoneId) {
            continue;
        }
        const auto& effects = zones_[z].effects;
        for (std::size_t k = 0; k < effects.size(); ++k) {
            if (effects[k].effectId == effectId) {
                return std::pair{static_cast<int>(z), static_cast<int>(k)};
            }
        }
        if (stop_at_first_zone) {
            break;
        }
    }
    return std::nullopt;
}

bool Feature8070ColorLEDEffects::SetZoneEffect(const std::int32_t& zoneId,
                                               const std::int32_t& effectId,
                                               const std::vector<Byte>& params, bool noWait) {
    // Ids that the cache lacks give false, and no request is sent.
    if (!load_zone_cache()) {
        return false;
    }
    const auto at = find_effect(zoneId, effectId, false);
    return at && SetZoneEffectByIndex(at->first, at->second, params, noWait);
}

bool Feature8070ColorLEDEffects::SetEffectOnAllZones(const std::int32_t& effectId,
                                                     const std::vector<Byte>& params, bool noWait) {
    if (!load_zone_cache()) {
        return false;
    }
    // Matches are copied under the lock and sent after it is released, so no device request here
    // holds zones_mutex_.
    std::vector<std::pair<int, int>> matches;
    {
        std::lock_guard lock(zones_mutex_);
        for (std::size_t z = 0; z < zones_.size(); ++z) {
            for (std::size_t k = 0; k < zones_[z].effects.size(); ++k) {
                if (zones_[z].effects[k].effectId == effectId) {
                    matches.emplace_back(static_cast<int>(z), static_cast<int>(k));
                }
            }
        }
    }
    // Each result is ignored. true means only that the cache loaded, even when no zone has the
    // effect or a send fails.
    for (const auto& [zone, effect] : matches) {
        SetZoneEffectByIndex(zone, effect, params, noWait);
    }
    return true;
}

future<void> Feature8070ColorLEDEffects::SetZoneEffectAsync(const std::int32_t& zoneId,
                                                            const std::int32_t& effectId,
                                                            const std::vector<Byte>& params) {
    // Only the first zone with zoneId is searched, unlike SetZoneEffect.
    if (load_zone_cache()) {
        if (const auto at = find_effect(zoneId, effectId, true)) {
            return SetZoneEffectByIndexAsync(at->first, at->second, params);
        }
    }
    // An unloadable cache or unknown ids still give a future that is already satisfied, just as
    // success would.
    promise<void> done;
    done.set_value();
    return done.get_future();
}

bool Feature8070ColorLEDEffects::GetTripletById(std::uint16_t id, Byte* byte2, Byte* byte3,
                                                Byte* byte4, Byte* byte0, Byte* byte1) {
    // The id goes out big-endian, so 0x1234 is sent as 12 34.
    const auto p = gated(kGetTriplet, {static_cast<Byte>(id >> 8), static_cast<Byte>(id)});
    // gated sets no minimum length on the reply, so the five bytes read below are checked for
    // here.
    if (!p || p->size() < 5) {
        return false;
    }
    // Outputs are written in parameter order: bytes 2-4 first, then bytes 0 and 1.
    kit::output(byte2, (*p)[2]);
    kit::output(byte3, (*p)[3]);
    kit::output(byte4, (*p)[4]);
    kit::output(byte0, (*p)[0]);
    kit::output(byte1, (*p)[1]);
    return true;
}

bool Feature8070ColorLEDEffects::SetTripletById(std::uint16_t id, Byte first, Byte second,
                                                Byte third) {
    return gated(kSetTriplet,
                 {static_cast<Byte>(id >> 8), static_cast<Byte>(id), first, second, third})
        .has_value();
}

bool Feature8070ColorLEDEffects::GetWordQuartet(Byte first, const Byte& second,
                                                WordQuartet& quartet) {
    const auto p = gated(kGetQuartet, {first, second});
    if (!p) {
        return false;
    }
    // The four words come from offsets 2, 4, 6 and 8; bytes 0-1 are not read.
    quartet = {word(*p, 2), word(*p, 4), word(*p, 6), word(*p, 8)};
    return true;
}

bool Feature8070ColorLEDEffects::GetTwoFlags(bool& first, bool& second) {
    const auto p = gated(kGetFlags, {});
    if (!p) {
        return false;
    }
    // Any nonzero byte counts as true.
    first = payload::u8(*p, 0) != 0;
    second = payload::u8(*p, 1) != 0;
    return true;
}

bool Feature8070ColorLEDEffects::SetTwoBytes(Byte first, Byte second) {
    return gated(kSetTwoBytes, {first, second}).has_value();
}

bool Feature8070ColorLEDEffects::GetZoneData(int zoneIndex, std::int32_t& first,
                                             std::vector<Byte>& bytes) {
    // The version is checked first, so devices without extended functions fail without loading the
    // zone cache.
    if (!HasExtendedFunctions() || !zone_in_range(zoneIndex)) {
        return false;
    }
    const auto p = gated(kGetZoneData, {static_cast<Byte>(zoneIndex), 0x00});
    if (!p) {
        return false;
    }
    first = payload::u8(*p, 0);
    // Appends to bytes without clearing them first, so the caller's earlier contents stay in
    // front.
    const auto rest = payload::tail(*p, 1);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return true;
}

bool Feature8070ColorLEDEffects::SendZoneIndex(int zoneIndex) {
    if (!HasExtendedFunctions() || !zone_in_range(zoneIndex)) {
        return false;
    }
    return gated(kSendZoneIndex, {static_cast<Byte>(zoneIndex), 0x00}).has_value();
}

bool Feature8070ColorLEDEffects::SendByte(Byte value) {
    return gated(kSendByte, {value, 0x00}).has_value();
}

bool Feature8070ColorLEDEffects::GetZoneTriplet(int zoneIndex, std::int32_t& first,
                                                std::int32_t& second, std::int32_t& third) {
    if (!HasExtendedFunctions() || !zone_in_range(zoneIndex)) {
        return false;
    }
    const auto p = gated(kGetZoneTriplet, {static_cast<Byte>(zoneIndex), 0x00});
    if (!p) {
        return false;
    }
    // Byte 0 is skipped; the three values are the single bytes 1-3.
    first = payload::u8(*p, 1);
    second = payload::u8(*p, 2);
    third = payload::u8(*p, 3);
    return true;
}

bool Feature8070ColorLEDEffects::SetZoneWord(int zoneIndex, std::uint16_t value) {
    if (!HasExtendedFunctions() || !zone_in_range(zoneIndex)) {
        return false;
    }
    // Zone first, then the value big-endian: zone 2 with 500 (0x01F4) goes out as 02 01 F4.
    return gated(kSetZoneWord, {static_cast<Byte>(zoneIndex), static_cast<Byte>(value >> 8),
                                static_cast<Byte>(value)})
        .has_value();
}

void Feature8070ColorLEDEffects::onFeatureReport(unsigned event_index,
                                                 const std::vector<Byte>& payload) {
    // Only event 0 with at least four bytes is reported, and its whole payload is passed on.
    if (event_index != 0 || payload.size() < 4) {
        return;
    }
    kit::publish(*this, &Report::onSyncReport, "IFeature8070ColorLEDEffects::Report::onSyncReport",
                 payload);
}

} // namespace portix
