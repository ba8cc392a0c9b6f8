/*
 * Queries and sets a device equalizer through functions 0 to 5. getEqualizerInfo supplies the band
 * count that getBandWords and getBandBytes use to bound what they read, so each of them makes an
 * info request first, and that request is marked cacheable. version() asks the root feature about
 * feature number 0x8310.
 */
#include "features/gaming_audio/Feature8310Equalizer.hpp"

#include <algorithm>
#include <cstdint>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetEqualizerInfo = 0;
constexpr int kGetBandWords = 1;
constexpr int kGetBandBytes = 2;
constexpr int kSetBandBytes = 3;
constexpr int kGetEqualizerFlag = 4;
constexpr int kSetEqualizerFlag = 5;

constexpr std::uint16_t kFeatureId = 0x8310;

} // namespace

Feature8310Equalizer::Feature8310Equalizer(int feature_id, int feature_index,
                                           std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Needs five reply bytes. On success info gets them in order, with byte 0 as bandCount. On failure
// info is untouched.
bool Feature8310Equalizer::getEqualizerInfo(EqualizerInfo& info) {
    const auto p = kit::request(
        *this, {.function = kGetEqualizerInfo, .cache_mode = kit::kCacheable, .min_length = 5});
    if (!p) {
        return false;
    }
    info = EqualizerInfo{
        .bandCount = payload::u8(*p, 0),
        .byte1 = payload::u8(*p, 1),
        .byte2 = payload::u8(*p, 2),
        .byte3 = payload::u8(*p, 3),
        .byte4 = payload::u8(*p, 4),
    };
    return true;
}

bool Feature8310Equalizer::getBandWords(int startBand, std::vector<int>& words) {
    EqualizerInfo info;
    if (!getEqualizerInfo(info)) {
        return false;
    }
    // Signed: a device without bands has no start band, not 2^32 - 1 of them.
    const std::int64_t bands = info.bandCount;
    if (startBand < 0 || startBand >= bands) {
        return false;
    }
    // The start band goes out as one byte. The range check above keeps it between 0 and bandCount
    // minus 1, so the cast never wraps.
    const auto p = kit::request(*this, {.function = kGetBandWords,
                                        .params = {static_cast<Byte>(startBand)},
                                        .cache_mode = kit::kCacheable,
                                        .min_length = 2});
    if (!p) {
        return false;
    }
    // Byte 0 leads the reply; the words follow it, as many as fit.
    const auto fit = static_cast<std::int64_t>((p->size() - 1) / 2);
    // For example, with 5 bands, startBand 2 and a 9-byte reply, fit is 4 and count is 3, so words
    // come from offsets 1, 3 and 5 as big-endian pairs.
    const auto count = std::min(bands - startBand, fit);
    // words is cleared only after both requests succeed, so a failure leaves the caller's old
    // contents.
    words.clear();
    for (std::int64_t i = 0; i < count; ++i) {
        words.push_back(payload::be16(*p, static_cast<std::size_t>(1 + 2 * i)));
    }
    return true;
}

bool Feature8310Equalizer::getBandBytes(std::vector<int>& values) {
    EqualizerInfo info;
    if (!getEqualizerInfo(info)) {
        return false;
    }
    const auto p = kit::request(*this, {.function = kGetBandBytes, .min_length = 1});
    if (!p) {
        return false;
    }
    // Reads from byte 0 with no leading byte, at most bandCount values. Each byte is taken as
    // signed, so 0xFF becomes -1. values is appended to, not cleared.
    const auto count = std::min<std::size_t>(info.bandCount, p->size());
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(static_cast<std::int8_t>((*p)[i]));
    }
    return true;
}

bool Feature8310Equalizer::setBandBytes(const Byte& first, const std::vector<int>& values) {
    // More values than one parameter block holds would not reach the device whole.
    if (values.size() > kMostBandBytes) {
        return false;
    }
    std::vector<Byte> params{first};
    for (int value : values) {
        // Only the low 8 bits of each value go out, so -1 and 255 both send 0xFF.
        params.push_back(static_cast<Byte>(value & 0xFF));
    }
    return kit::request(*this, {.function = kSetBandBytes, .params = std::move(params)})
        .has_value();
}

bool Feature8310Equalizer::getEqualizerFlag(unsigned int& value) {
    const auto p = kit::request(*this, {.function = kGetEqualizerFlag, .min_length = 1});
    if (!p) {
        return false;
    }
    value = payload::u8(*p, 0);
    return true;
}

bool Feature8310Equalizer::setEqualizerFlag(const unsigned int& value) {
    // Only 0 and 1 are accepted. Anything else sets Vxp20InvalidArgument without contacting the
    // device.
    if (value > 1) {
        set_last_error_code(ErrorCode::Vxp20InvalidArgument);
        return false;
    }
    return kit::request(*this,
                        {.function = kSetEqualizerFlag, .params = {static_cast<Byte>(value)}})
        .has_value();
}

int Feature8310Equalizer::version() {
    return kit::root_version(*this, kFeatureId, protocol_kind(), cached_version_);
}

} // namespace portix
