/*
 * Implements Feature8100OnboardProfiles as thin wrappers over kit::request. Each method sends one
 * number from the Function enum, packs 16-bit arguments big-endian through words(), and decodes
 * the reply with payload helpers. MemoryWriteStart, MemoryWrite and MemoryWriteEnd are separate
 * requests; nothing here tracks which was sent last, so any sequence is forwarded as called. Event
 * 0 publishes an activated profile id and event 1 a changed resolution.
 */
#include "features/gaming_audio/Feature8100OnboardProfiles.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers placed in each request; both MemoryRead overloads share kMemoryRead.
enum Function : int {
    kGetInfo = 0,
    kSetMode = 1,
    kGetMode = 2,
    kSetProfile = 3,
    kGetProfile = 4,
    kMemoryRead = 5,
    kWriteStart = 6,
    kWrite = 7,
    kWriteEnd = 8,
    kWordPair = 9,
    kQueryWord = 10,
    kGetResolution = 11,
    kSetResolution = 12,
};

// Bytes in one memory block: MemoryWrite pads to it, and the MemoryRead overload without a count
// requires it as the reply length.
constexpr std::size_t kBlockSize = 16;

// Writes each value as two big-endian bytes in order, so {0x0102, 0x0003} gives {0x01, 0x02, 0x00,
// 0x03}.
std::vector<Byte> words(std::initializer_list<std::uint16_t> values) {
    std::vector<Byte> out(2 * values.size());
    std::size_t at = 0;
    for (const auto v : values) {
        payload::put_be16(out, at, v);
        at += 2;
    }
    return out;
}

} // namespace

Feature8100OnboardProfiles::Feature8100OnboardProfiles(int feature_id, int feature_index,
                                                       std::weak_ptr<IDevice> device,
                                                       int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8100OnboardProfiles::GetOnboardProfilesInfo(OnboardProfilesInfo& info) {
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = 10});
    if (!p) {
        return false;
    }
    // Byte 9 packs three fields: bits 0-1 equal to 2 set the first flag, bits 2-3 equal to 8 set
    // the second, and bits 4-5 give a value from 0 to 3. For example, flags 0x2A gives true, true
    // and 2.
    const std::uint8_t flags = payload::u8(*p, 9);
    // Bytes 0 to 6 fill seven one-byte fields and bytes 7-8 a big-endian 16-bit field, in the
    // order OnboardProfilesInfo declares its members.
    info = OnboardProfilesInfo{payload::u8(*p, 0),
                               payload::u8(*p, 1),
                               payload::u8(*p, 2),
                               payload::u8(*p, 3),
                               payload::u8(*p, 4),
                               payload::u8(*p, 5),
                               payload::u8(*p, 6),
                               payload::be16(*p, 7),
                               (flags & 0x03) == 0x02,
                               (flags & 0x0C) == 0x08,
                               static_cast<std::uint32_t>((flags >> 4) & 0x03)};
    return true;
}

bool Feature8100OnboardProfiles::SetOnboardMode(bool onboard) {
    // true sends 1 and false sends 2; GetOnboardMode maps only 1 back to true, so any other reply
    // reads as false.
    const Byte mode = onboard ? 1 : 2;
    return kit::request(*this, {.function = kSetMode, .params = {mode}}).has_value();
}

bool Feature8100OnboardProfiles::GetOnboardMode(bool& onboard) {
    const auto p = kit::request(*this, {.function = kGetMode, .min_length = 1});
    if (!p) {
        return false;
    }
    onboard = payload::u8(*p, 0) == 1;
    return true;
}

bool Feature8100OnboardProfiles::SetActiveProfile(ProfileId profile) {
    // The profile id is narrowed to 16 bits and sent as two big-endian bytes.
    return kit::request(*this, {.function = kSetProfile,
                                .params = words({static_cast<std::uint16_t>(profile)})})
        .has_value();
}

bool Feature8100OnboardProfiles::GetActiveProfile(ProfileId& profile) {
    const auto p = kit::request(*this, {.function = kGetProfile, .min_length = 2});
    if (!p) {
        return false;
    }
    profile = static_cast<ProfileId>(payload::be16(*p, 0));
    return true;
}

bool Feature8100OnboardProfiles::MemoryRead(Word first, Word second, Byte count,
                                            std::vector<Byte>& data) {
    // Parameters are first and second as two bytes each, then count, five bytes in all; the reply
    // must hold at least count bytes and is returned whole, so it may be longer than count.
    auto params = words({first, second});
    params.push_back(count);
    auto p = kit::request(*this, {.function = kMemoryRead, .params = params, .min_length = count});
    if (!p) {
        return false;
    }
    data = std::move(*p);
    return true;
}

bool Feature8100OnboardProfiles::MemoryRead(Word first, Word second, std::vector<Byte>& data) {
    // Without a count, only the four address bytes are sent, and the reply must cover one full
    // sixteen-byte block.
    auto p = kit::request(
        *this,
        {.function = kMemoryRead, .params = words({first, second}), .min_length = kBlockSize});
    if (!p) {
        return false;
    }
    data = std::move(*p);
    return true;
}

bool Feature8100OnboardProfiles::MemoryWriteStart(Word first, Word second, Word third) {
    return kit::request(*this, {.function = kWriteStart, .params = words({first, second, third})})
        .has_value();
}

bool Feature8100OnboardProfiles::MemoryWrite(const std::vector<Byte>& block, int& word) {
    if (block.empty() || block.size() > kBlockSize) {
        return false;
    }
    std::vector<Byte> params(block);
    // Short blocks are zero-padded to sixteen bytes, so a 10-byte block goes out with six trailing
    // zeros.
    params.resize(kBlockSize, 0);
    const auto p = kit::request(*this, {.function = kWrite, .params = params, .min_length = 2});
    if (!p) {
        return false;
    }
    word = payload::be16(*p, 0);
    return true;
}

bool Feature8100OnboardProfiles::MemoryWriteEnd() {
    return kit::request(*this, {.function = kWriteEnd}).has_value();
}

bool Feature8100OnboardProfiles::SendWordPair(Word first, Word second) {
    return kit::request(*this, {.function = kWordPair, .params = words({first, second})})
        .has_value();
}

bool Feature8100OnboardProfiles::QueryWord(Word word, std::vector<Byte>& reply) {
    // No reply length is demanded; the whole reply, even an empty one, is handed back.
    auto p = kit::request(*this, {.function = kQueryWord, .params = words({word})});
    if (!p) {
        return false;
    }
    reply = std::move(*p);
    return true;
}

bool Feature8100OnboardProfiles::GetActiveProfileResolution(int& resolution) {
    const auto p = kit::request(*this, {.function = kGetResolution});
    if (!p) {
        return false;
    }
    // No length is required of this reply: an empty one reads as resolution 0.
    resolution = payload::u8(*p, 0);
    return true;
}

bool Feature8100OnboardProfiles::SetActiveProfileResolution(int resolution) {
    // Only the low eight bits are sent, so 300 goes out as 44 and -1 as 255.
    const auto low = static_cast<Byte>(resolution);
    return kit::request(*this, {.function = kSetResolution, .params = {low}}).has_value();
}

void Feature8100OnboardProfiles::onFeatureReport(unsigned event_index,
                                                 const std::vector<Byte>& payload) {
    // Empty payloads are dropped for every event index; indices other than 0 and 1 are ignored.
    if (payload.empty()) {
        return;
    }
    if (event_index == 0) {
        // A one-byte payload has no low byte: it reads as 0.
        kit::publish(*this, &Report::onProfileActivated,
                     "Feature8100OnboardProfiles::Report::onProfileActivated",
                     static_cast<ProfileId>(payload::be16(payload, 0)));
    } else if (event_index == 1) {
        kit::publish(*this, &Report::onActiveProfileResolutionChanged,
                     "Feature8100OnboardProfiles::Report::onActiveProfileResolutionChanged",
                     static_cast<int>(payload[0]));
    }
}

} // namespace portix
