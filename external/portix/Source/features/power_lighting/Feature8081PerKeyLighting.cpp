/*
 * Sends per-key lighting in several packings: individual zones, consecutive zones,
 * delta-compressed runs, zone ranges, one colour for many zones, and a frame end. Each packing has
 * a free block builder that returns nullopt when the input holds too many items. A block is used
 * in three ways: a blocking setter through set, which also checks the device's echo; an async
 * setter through set_async; and a _Request method through build, which only returns the encoded
 * frame. An oversized input therefore becomes false, an InvalidArgument future or an empty frame
 * without reaching the device.
 */
#include "features/power_lighting/Feature8081PerKeyLighting.hpp"

#include <cstddef>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers sent as .function; the setter, async and _Request variants of one packing share
// the same number.
constexpr int kGetInfo = 0;
constexpr int kSetIndividual = 1;
constexpr int kSetConsecutive = 2;
constexpr int kSetDelta5 = 3;
constexpr int kSetDelta4 = 4;
constexpr int kSetRange = 5;
constexpr int kSetSingleValue = 6;
constexpr int kFrameEnd = 7;

// Fixed parameter block for most packings, with unused bytes left zero; echoes_first_zone also
// requires replies of at least this size.
constexpr std::size_t kBlockBytes = 16;
// A first zone of 0xFF makes the reply checks accept without comparing.
constexpr Byte kNoZone = 0xFF;

using Zones = IFeature8081PerKeyLighting;
using Block = std::optional<std::vector<Byte>>;

// Zone i takes bytes 4i to 4i+3 as zone, red, green and blue; two zones fill bytes 0 to 7 and
// leave bytes 8 to 15 zero.
Block individual(const std::vector<Zones::RgbZone>& zones) {
    if (zones.size() > Zones::kMostZones) {
        return std::nullopt;
    }
    std::vector<Byte> block(kBlockBytes, 0);
    for (std::size_t i = 0; i < zones.size(); ++i) {
        payload::put_u8(block, 4 * i, zones[i].zone);
        payload::put_u8(block, 4 * i + 1, zones[i].red);
        payload::put_u8(block, 4 * i + 2, zones[i].green);
        payload::put_u8(block, 4 * i + 3, zones[i].blue);
    }
    return block;
}

// Byte 0 holds the first zone, and colour i takes bytes 1+3i to 3+3i, so colour 2 lands in bytes
// 7, 8 and 9.
Block consecutive(const Zones::ConsecutiveRgbZones& zones) {
    if (zones.colors.size() > Zones::kMostColors) {
        return std::nullopt;
    }
    std::vector<Byte> block(kBlockBytes, 0);
    block[0] = zones.first_zone;
    for (std::size_t i = 0; i < zones.colors.size(); ++i) {
        payload::put_u8(block, 1 + 3 * i, zones.colors[i].red);
        payload::put_u8(block, 2 + 3 * i, zones.colors[i].green);
        payload::put_u8(block, 3 + 3 * i, zones.colors[i].blue);
    }
    return block;
}

// Unlike the other packings, this block has no size limit and no padding: its length is one plus
// the packed bytes, which are sent as given.
Block delta(const Zones::RgbZonesDeltaCompression& zones) {
    std::vector<Byte> block{zones.first_zone};
    block.insert(block.end(), zones.packed.begin(), zones.packed.end());
    return block;
}

// Entry i's bytes go from byte 5i onward; entry 2 fills bytes 10 to 14.
Block ranges(const std::vector<Zones::RgbZoneRange>& entries) {
    if (entries.size() > Zones::kMostRanges) {
        return std::nullopt;
    }
    std::vector<Byte> block(kBlockBytes, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = 0; j < entries[i].size(); ++j) {
            payload::put_u8(block, 5 * i + j, entries[i][j]);
        }
    }
    return block;
}

// The colour takes bytes 0 to 2, and zone ids follow from byte 3.
Block single_value(const Zones::RgbZonesSingleValue& zones) {
    if (zones.zones.size() > Zones::kMostZoneIds) {
        return std::nullopt;
    }
    std::vector<Byte> block(kBlockBytes, 0);
    block[0] = zones.color.red;
    block[1] = zones.color.green;
    block[2] = zones.color.blue;
    for (std::size_t i = 0; i < zones.zones.size(); ++i) {
        payload::put_u8(block, 3 + i, zones.zones[i]);
    }
    return block;
}

// Five bytes: a, then b and c, each big-endian.
Block frame_end(std::uint8_t a, std::uint16_t b, std::uint16_t c) {
    std::vector<Byte> block(5, 0);
    block[0] = a;
    payload::put_be16(block, 1, b);
    payload::put_be16(block, 3, c);
    return block;
}

// False with `code`, which the reply tests set as bare codes.
bool fail(ErrorCode code) {
    set_last_error_code(code);
    return false;
}

// Accepts a reply of at least 16 bytes whose byte 0 repeats the first zone; any other reply sets
// UnexpectedResponse.
bool echoes_first_zone(const std::vector<Byte>& reply, Byte first_zone) {
    return reply.size() >= kBlockBytes && reply[0] == first_zone
               ? true
               : fail(ErrorCode::UnexpectedResponse);
}

} // namespace

Feature8081PerKeyLighting::Feature8081PerKeyLighting(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// A nullopt block returns false before any request, with no error code set here; the reply test
// runs only when a reply has arrived.
bool Feature8081PerKeyLighting::set(int function, const Block& params, const ReplyTest& test) {
    if (!params) {
        return false;
    }
    const auto reply = kit::request(*this, {.function = function, .params = *params});
    return reply && test(*reply);
}

// Async setters apply none of the reply tests; an invalid block yields an already-failed future
// instead of a request.
future<void> Feature8081PerKeyLighting::set_async(int function, const Block& params,
                                                  const char* label) {
    if (!params) {
        return make_exceptional_future<void>(PortixExceptionVxp20InvalidArgument());
    }
    return kit::request_async(*this, {.function = function, .params = *params}, label);
}

// Encodes the frame with build_request without sending it; a nullopt block gives an empty vector.
std::vector<Byte> Feature8081PerKeyLighting::build(int function, const Block& params) {
    std::vector<Byte> frame;
    if (params) {
        build_request(function, *params, frame);
    }
    return frame;
}

bool Feature8081PerKeyLighting::GetInfo(RgbZonesInfo& info) {
    // info also serves as input: its bytes 0 and 1 are sent, then the whole array is overwritten
    // from reply bytes 0 onward, the reply being at least 16 bytes.
    const auto reply =
        kit::request(*this, {.function = kGetInfo, .params = {info[0], info[1]}, .min_length = 16});
    if (!reply) {
        return false;
    }
    for (std::size_t i = 0; i < info.size(); ++i) {
        info[i] = (*reply)[i];
    }
    return true;
}

bool Feature8081PerKeyLighting::SetIndividualRgbZones(std::vector<RgbZone> zones) {
    return set(kSetIndividual, individual(zones), [&zones](const std::vector<Byte>& reply) {
        // Three zones need a reply of at least 12 bytes.
        if (reply.size() < 4 * zones.size()) {
            return fail(ErrorCode::CommandResponseTooShort);
        }
        // An empty list or a first zone of 0xFF is accepted unchecked; otherwise reply byte 0 must
        // repeat the first zone.
        if (zones.empty() || zones[0].zone == kNoZone || reply[0] == zones[0].zone) {
            return true;
        }
        return fail(ErrorCode::UnexpectedResponse);
    });
}

bool Feature8081PerKeyLighting::SetConsecutiveRgbZones(ConsecutiveRgbZones zones) {
    return set(kSetConsecutive, consecutive(zones), [&zones](const std::vector<Byte>& reply) {
        return echoes_first_zone(reply, zones.first_zone);
    });
}

bool Feature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_5bit(
    const RgbZonesDeltaCompression& zones) {
    return set(kSetDelta5, delta(zones), [&zones](const std::vector<Byte>& reply) {
        return echoes_first_zone(reply, zones.first_zone);
    });
}

bool Feature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_4bit(
    const RgbZonesDeltaCompression& zones) {
    return set(kSetDelta4, delta(zones), [&zones](const std::vector<Byte>& reply) {
        return echoes_first_zone(reply, zones.first_zone);
    });
}

bool Feature8081PerKeyLighting::SetRangeRgbZones(std::vector<RgbZoneRange> entries) {
    return set(kSetRange, ranges(entries), [&entries](const std::vector<Byte>& reply) {
        // Three ranges need a reply of at least 15 bytes.
        if (reply.size() < 5 * entries.size()) {
            return fail(ErrorCode::CommandResponseTooShort);
        }
        // The device echoes each range's first zone at the range's position.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // A range starting at 0xFF ends the check with success, leaving later ranges
            // uncompared.
            if (entries[i][0] == kNoZone) {
                return true;
            }
            if (reply[i] != entries[i][0]) {
                return fail(ErrorCode::UnexpectedResponse);
            }
        }
        return true;
    });
}

bool Feature8081PerKeyLighting::SetRgbZonesSingleValue(RgbZonesSingleValue zones) {
    return set(kSetSingleValue, single_value(zones), [&zones](const std::vector<Byte>& reply) {
        if (reply.size() < 3 + zones.zones.size()) {
            return fail(ErrorCode::CommandResponseTooShort);
        }
        // An empty zone list has no zone to compare: at() throws out_of_range.
        const Byte first = zones.zones.at(0);
        // The first zone id is echoed at reply byte 3, right after the colour bytes.
        return reply[3] == first ? true : fail(ErrorCode::UnexpectedResponse);
    });
}

bool Feature8081PerKeyLighting::FrameEnd(std::uint8_t a, std::uint16_t b, std::uint16_t c) {
    // Any reply is accepted; only a failed request returns false.
    return set(kFrameEnd, frame_end(a, b, c), [](const std::vector<Byte>&) { return true; });
}

future<void> Feature8081PerKeyLighting::SetIndividualRgbZones_Async(std::vector<RgbZone> zones) {
    // Uses the same blocks as the blocking setters, so the same size limits apply here.
    return set_async(kSetIndividual, individual(zones),
                     "decoding Feature8081PerKeyLighting::SetIndividualRgbZones_Async response");
}

future<void> Feature8081PerKeyLighting::SetConsecutiveRgbZones_Async(ConsecutiveRgbZones zones) {
    return set_async(kSetConsecutive, consecutive(zones),
                     "decoding Feature8081PerKeyLighting::SetConsecutiveRgbZones_Async response");
}

future<void> Feature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_5bit_Async(
    const RgbZonesDeltaCompression& zones) {
    return set_async(kSetDelta5, delta(zones),
                     "decoding "
                     "Feature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_5bit_"
                     "Async response");
}

future<void> Feature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_4bit_Async(
    const RgbZonesDeltaCompression& zones) {
    return set_async(kSetDelta4, delta(zones),
                     "decoding "
                     "Feature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_4bit_"
                     "Async response");
}

future<void> Feature8081PerKeyLighting::SetRangeRgbZones_Async(std::vector<RgbZoneRange> entries) {
    return set_async(kSetRange, ranges(entries),
                     "decoding Feature8081PerKeyLighting::SetRangeRgbZones_Async response");
}

future<void> Feature8081PerKeyLighting::SetRgbZonesSingleValue_Async(RgbZonesSingleValue zones) {
    return set_async(kSetSingleValue, single_value(zones),
                     "decoding Feature8081PerKeyLighting::SetRgbZonesSingleValue_Async response");
}

future<void> Feature8081PerKeyLighting::FrameEnd_Async(std::uint8_t a, std::uint16_t b,
                                                       std::uint16_t c) {
    return set_async(kFrameEnd, frame_end(a, b, c),
                     "decoding Feature8081PerKeyLighting::FrameEnd_Async response");
}

std::vector<Byte>
Feature8081PerKeyLighting::SetIndividualRgbZones_Request(std::vector<RgbZone> zones) {
    // The returned frame is not sent; an oversized list gives an empty frame, which the caller
    // must check for.
    return build(kSetIndividual, individual(zones));
}

std::vector<Byte>
Feature8081PerKeyLighting::SetConsecutiveRgbZones_Request(ConsecutiveRgbZones zones) {
    return build(kSetConsecutive, consecutive(zones));
}

std::vector<Byte> Feature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_5bit_Request(
    const RgbZonesDeltaCompression& zones) {
    return build(kSetDelta5, delta(zones));
}

std::vector<Byte> Feature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_4bit_Request(
    const RgbZonesDeltaCompression& zones) {
    return build(kSetDelta4, delta(zones));
}

std::vector<Byte>
Feature8081PerKeyLighting::SetRangeRgbZones_Request(std::vector<RgbZoneRange> entries) {
    return build(kSetRange, ranges(entries));
}

std::vector<Byte>
Feature8081PerKeyLighting::SetRgbZonesSingleValue_Request(RgbZonesSingleValue zones) {
    return build(kSetSingleValue, single_value(zones));
}

std::vector<Byte> Feature8081PerKeyLighting::FrameEnd_Request(std::uint8_t a, std::uint16_t b,
                                                              std::uint16_t c) {
    return build(kFrameEnd, frame_end(a, b, c));
}

} // namespace portix
