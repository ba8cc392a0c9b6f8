/*
 * Drives per-key lighting: reading feature and key-group info, reading and writing key colours in
 * chunks of at most fourteen keys, setting a whole group to one colour, and flushing. Colour
 * writes pass through filtered first, and GetInfo passes through a bit mask; both are chosen by
 * the owning device's product id via is_model. GetKeyColors first calls GetKeyGroupInfo to learn
 * how many keys to page through. Writes split the caller's list into chunks, each with a four-byte
 * header. The async colour writer returns the future of the first chunk only.
 */
#include "features/power_lighting/Feature8080PerKeyLighting.hpp"

#include <algorithm>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

enum Function : int {
    kGetInfo = 0,
    kGetGroupInfo = 1,
    kGetColors = 2,
    kSetColors = 3,
    kSetAll = 4,
    kFlush = 5,
};

// The most key entries per colour request; each entry is kEntry bytes: the key id and three colour
// bytes.
constexpr std::size_t kChunk = 14;
// Header size in set parameters (group word, count word), and the reply prefix skipped before
// entries in GetKeyColors.
constexpr std::size_t kHead = 4;
constexpr std::size_t kEntry = 4;
// The key group in which the second quirk model keeps only keys 1 and 2.
constexpr std::uint16_t kQuirkGroup = 64;

// Reply check for SetAllKeysToColorAsync: byte 0 of both sides, the group's high byte, must match.
bool same_first_byte(const std::vector<Byte>& waiting, const std::vector<Byte>& incoming) {
    return !waiting.empty() && !incoming.empty() && waiting[0] == incoming[0];
}

// Example: group 3 with two keys gives 00 03 00 02 followed by the two four-byte entries, twelve
// bytes in all.
std::vector<Byte> chunk_params(std::uint16_t group,
                               const IIFeature8080PerKeyLighting::KeyColor* first,
                               std::size_t count) {
    std::vector<Byte> params(kHead);
    payload::put_be16(params, 0, group);
    payload::put_be16(params, 2, static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        params.insert(params.end(), {first[i].keyId, first[i].c1, first[i].c2, first[i].c3});
    }
    return params;
}

std::vector<Byte> colour_params(std::uint16_t group, Byte c1, Byte c2, Byte c3) {
    return {static_cast<Byte>(group >> 8), static_cast<Byte>(group), c1, c2, c3};
}

} // namespace

Feature8080PerKeyLighting::Feature8080PerKeyLighting(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8080PerKeyLighting::is_model(int product_id) {
    // A device that is gone by now is treated as none of the quirk models.
    const auto owner = device();
    return owner && owner->product_id() == product_id;
}

std::vector<IIFeature8080PerKeyLighting::KeyColor>
Feature8080PerKeyLighting::filtered(std::uint16_t group, const std::vector<KeyColor>& colors) {
    // Every other group or model gets an unchanged copy.
    if (group != kQuirkGroup || !is_model(kSecondQuirkProductId)) {
        return colors;
    }
    std::vector<KeyColor> kept;
    std::copy_if(colors.begin(), colors.end(), std::back_inserter(kept),
                 [](const KeyColor& k) { return k.keyId == 1 || k.keyId == 2; });
    return kept;
}

bool Feature8080PerKeyLighting::GetInfo(PerKeyInfo& info) {
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = 1});
    if (!p) {
        return false;
    }
    // Words are read at reply bytes 0, 3 and 5; byte 2 is skipped.
    PerKeyInfo decoded{payload::be16(*p, 0), payload::be16(*p, 3), payload::be16(*p, 5)};
    if (is_model(kFirstQuirkProductId)) {
        // Clears bit 1 of the first word, so 0x0007 becomes 0x0005.
        decoded.first &= static_cast<std::uint16_t>(~0x0002);
    }
    info = decoded;
    return true;
}

bool Feature8080PerKeyLighting::GetKeyGroupInfo(std::uint16_t group, KeyGroupInfo& info) {
    const auto p =
        kit::request(*this, {.function = kGetGroupInfo,
                             .params = {static_cast<Byte>(group >> 8), static_cast<Byte>(group)},
                             .min_length = 4});
    if (!p) {
        return false;
    }
    // The first word is reinterpreted as signed, so 0xFFFF reads as -1.
    info = {static_cast<std::int16_t>(payload::be16(*p, 0)), payload::u8(*p, 2), payload::u8(*p, 3),
            payload::u8(*p, 4)};
    return true;
}

bool Feature8080PerKeyLighting::GetKeyColors(std::uint16_t group, Byte selector,
                                             std::vector<KeyColor>& colors) {
    // If the group info request fails, colors is left as it was.
    KeyGroupInfo info;
    if (!GetKeyGroupInfo(group, info)) {
        return false;
    }
    colors.clear();
    std::int32_t first = 0;
    // A keyCount of 0 or less sends no colour requests and returns an empty list. Example: 30 keys
    // are asked from indices 0, 14 and 28 for 14, 14 and 2 keys, requiring replies of 60, 60 and
    // 12 bytes.
    for (std::int32_t remaining = info.keyCount; remaining > 0;) {
        const auto chunk = std::min<std::int32_t>(kChunk, remaining);
        std::vector<Byte> params{static_cast<Byte>(group >> 8), static_cast<Byte>(group),
                                 static_cast<Byte>(first >> 8), static_cast<Byte>(first), selector};
        const auto p = kit::request(*this, {.function = kGetColors,
                                            .params = std::move(params),
                                            .min_length = kHead + kEntry * chunk});
        // A failure in a later chunk returns false, with the keys of earlier chunks already in
        // colors.
        if (!p) {
            return false;
        }
        // Whole entries only: a reply whose length is no multiple of four ends
        // in part of an entry, which is no key.
        for (std::size_t at = kHead; payload::has(*p, at, kEntry); at += kEntry) {
            // Key id 0 marks an unused slot and is dropped.
            if ((*p)[at] != 0) {
                colors.push_back({(*p)[at], (*p)[at + 1], (*p)[at + 2], (*p)[at + 3]});
            }
        }
        remaining -= chunk;
        first += chunk;
    }
    return true;
}

bool Feature8080PerKeyLighting::GetKeyColors(std::uint16_t group, std::vector<KeyColor>& colors) {
    // Uses selector 0.
    return GetKeyColors(group, 0, colors);
}

bool Feature8080PerKeyLighting::SetKeyColors(std::uint16_t group,
                                             const std::vector<KeyColor>& colors) {
    const auto keys = filtered(group, colors);
    std::size_t at = 0;
    // An empty list, or one emptied by filtered, still sends one request with a count of zero.
    // Example: 30 keys go out as 14, 14 and 2; a failure stops the rest, but earlier chunks have
    // already been sent.
    do {
        const std::size_t count = std::min(kChunk, keys.size() - at);
        if (!kit::request(*this, {.function = kSetColors,
                                  .params = chunk_params(group, keys.data() + at, count)})) {
            return false;
        }
        at += count;
    } while (at < keys.size());
    return true;
}

future<void> Feature8080PerKeyLighting::SetKeyColorsAsync(std::uint16_t group,
                                                          const std::vector<KeyColor>& colors) {
    const auto keys = filtered(group, colors);
    // The chunks are queued from the last to the first; only the first one's
    // outcome is reported.
    std::size_t last = keys.empty() ? 0 : (keys.size() - 1) / kChunk * kChunk;
    // Example: 30 keys give last = 29 / 14 * 14 = 28, so the loop queues 2 keys at 28, then 14
    // keys at 14, and the returned request carries keys 0 to 13. An empty list gives last 0 and a
    // single count-zero request.
    for (std::size_t at = last; at > 0; at -= kChunk) {
        const std::size_t count = std::min(kChunk, keys.size() - at);
        kit::request_async(
            *this, {.function = kSetColors, .params = chunk_params(group, keys.data() + at, count)},
            "decoding Feature8080PeerKeyLighting::SetKeyColorsAsync response")
            .ignore();
    }
    return kit::request_async(
        *this,
        {.function = kSetColors,
         .params = chunk_params(group, keys.data(), std::min(kChunk, keys.size()))},
        "decoding Feature8080PeerKeyLighting::SetKeyColorsAsync response");
}

bool Feature8080PerKeyLighting::SetAllKeysToColor(std::uint16_t group, Byte c1, Byte c2, Byte c3) {
    return kit::request(*this, {.function = kSetAll, .params = colour_params(group, c1, c2, c3)})
        .has_value();
}

future<void> Feature8080PerKeyLighting::SetAllKeysToColorAsync(std::uint16_t group, Byte c1,
                                                               Byte c2, Byte c3) {
    return kit::request_async(
        *this,
        {.function = kSetAll,
         .params = colour_params(group, c1, c2, c3),
         .check = &same_first_byte},
        "decoding Feature8080PeerKeyLighting::SetAllKeysToColorAsync response");
}

bool Feature8080PerKeyLighting::Flush(Byte persistence) {
    // Sends the one-byte persistence parameter; the overload below sends no parameters.
    return kit::request(*this, {.function = kFlush, .params = {persistence}}).has_value();
}

bool Feature8080PerKeyLighting::Flush() {
    return kit::request(*this, {.function = kFlush}).has_value();
}

future<void> Feature8080PerKeyLighting::FlushAsync(Byte persistence) {
    return kit::request_async(*this, {.function = kFlush, .params = {persistence}},
                              "decoding Feature8080PeerKeyLighting::FlushAsync with persistence "
                              "response");
}

future<void> Feature8080PerKeyLighting::FlushAsync() {
    return kit::request_async(*this, {.function = kFlush},
                              "decoding Feature8080PeerKeyLighting::FlushAsync response");
}

} // namespace portix
