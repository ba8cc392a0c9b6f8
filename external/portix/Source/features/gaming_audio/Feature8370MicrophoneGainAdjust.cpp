/*
 * Implements the microphone gain-adjust feature over three device functions and three event kinds.
 * Plain queries go through microphone::read_bytes, which copies the leading reply bytes one to
 * each output. The FeatureInfo path is different: read_setting decodes a type-tagged sub-record
 * from a reply or an event, and write_setting encodes one into a 15-byte parameter block.
 * setting_length and read_setting must agree on how many bytes each type takes, because
 * onFeatureReport checks that length before it decodes.
 */
#include "features/gaming_audio/Feature8370MicrophoneGainAdjust.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/gaming_audio/MicrophoneReads.hpp"

namespace portix {

namespace {

using microphone::low;

// Function numbers sent in requests. Function 2 serves both getMicFeature and getMicFeatureInfo,
// and function 3 serves both setters, each with a different parameter shape.
constexpr int kGetMicInfo = 1;
constexpr int kGetMicFeature = 2;
constexpr int kSetMicFeature = 3;

// Event indexes handled by onFeatureReport; any other index is ignored.
constexpr unsigned kMicLevelChanged = 0;
constexpr unsigned kMicMuteChanged = 1;
constexpr unsigned kMicFeatureInfoChanged = 2;

// Types 0 to 7 have a known sub-record layout. setMicFeatureInfo refuses higher types, and
// received ones are left undecoded.
constexpr unsigned kHighestType = 7;
// Minimum reply for getMicFeatureInfo. The longest sub-record (9 bytes) behind the 3 leading bytes
// ends at byte 12, so every known type fits.
constexpr std::size_t kFeatureInfoReply = 16;
// Parameter block for setMicFeatureInfo: microphone, type, then up to 9 sub-record bytes,
// zero-padded to 15.
constexpr std::size_t kSettingBlock = 15;
// Where the sub-record starts: in a reply behind r0, r1 and the type; in an
// event behind the microphone and the type.
constexpr std::size_t kReplySetting = 3;
constexpr std::size_t kEventSetting = 2;

using Info = IIFeature8370MicrophoneGainAdjust::FeatureInfo;

// Bytes of the sub-record of a known type.
std::size_t setting_length(unsigned type) {
    // Must match the bytes read_setting reads. Types 0 to 4 take one byte, type 6 takes seven
    // (offsets 0 to 6), and types 5 and 7 take nine (offsets 0 to 8).
    switch (type) {
    case 5:
    case 7:
        return 9;
    case 6:
        return 7;
    default:
        return 1;
    }
}

// The sub-record of `type` at `at`; false, with `info` untouched, for an
// unknown type.
bool read_setting(const std::vector<Byte>& p, std::size_t at, unsigned type, Info& info) {
    if (type > kHighestType) {
        return false;
    }
    const auto first = payload::u8(p, at);
    if (type == 0) {
        // The device sends 0 for true.
        info.value = first == 0 ? 1 : 0;
        return true;
    }
    if (type <= 4) {
        info.value = first;
        return true;
    }
    // For types 5 to 7, byte 0 holds three flag bits, followed by two 16-bit fields and then
    // single bytes.
    info.bit0 = first & 0x01;
    info.bit1 = (first >> 1) & 0x01;
    info.bit2 = (first >> 2) & 0x01;
    info.bytes1to2 = payload::be16(p, at + 1);
    info.bytes3to4 = payload::be16(p, at + 3);
    info.byte5 = payload::u8(p, at + 5);
    info.byte6 = payload::u8(p, at + 6);
    // Type 6 stops after byte 6. Type 7 keeps only the low four bits of byte 7, so 0xA3 becomes
    // 0x03.
    if (type != 6) {
        info.byte7 = type == 7 ? payload::u8(p, at + 7) & 0x0F : payload::u8(p, at + 7);
        info.byte8 = payload::u8(p, at + 8);
    }
    return true;
}

// Lays the block out as an event does: microphone, type, then the sub-record at offset 2, so each
// field sits 2 past its read offset. Type 0 is inverted back, so value 1 is sent as 0. For type 5
// with bit0 and bit2 set, block[2] is 1 | 4 = 5.
std::vector<Byte> write_setting(int mic, Byte type, const Info& info) {
    std::vector<Byte> block(kSettingBlock, 0);
    block[0] = low(mic);
    block[1] = type;
    if (type == 0) {
        block[2] = info.value != 0 ? 0 : 1;
    } else if (type <= 4) {
        block[2] = info.value;
    } else {
        block[2] = static_cast<Byte>((info.bit0 != 0 ? 1 : 0) | (info.bit1 != 0 ? 2 : 0) |
                                     (info.bit2 != 0 ? 4 : 0));
        payload::put_be16(block, 3, info.bytes1to2);
        payload::put_be16(block, 5, info.bytes3to4);
        block[7] = info.byte5;
        block[8] = info.byte6;
        if (type != 6) {
            block[9] = type == 7 ? info.byte7 & 0x0F : info.byte7;
            block[10] = info.byte8;
        }
    }
    return block;
}

} // namespace

Feature8370MicrophoneGainAdjust::Feature8370MicrophoneGainAdjust(int feature_id, int feature_index,
                                                                 std::weak_ptr<IDevice> device,
                                                                 int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Function 0 with no parameters; the first reply byte becomes the value.
bool Feature8370MicrophoneGainAdjust::getInfo(unsigned int& value) {
    return microphone::get_info(*this, value);
}

bool Feature8370MicrophoneGainAdjust::getMicInfo(int mic, unsigned int& r0, unsigned int& r1,
                                                 unsigned int& r2) {
    // Function 1 with the microphone's low byte. The first three reply bytes go to r0, r1 and r2,
    // and a shorter reply fails.
    return microphone::read_bytes(*this, kGetMicInfo, {low(mic)}, {&r0, &r1, &r2});
}

bool Feature8370MicrophoneGainAdjust::getMicFeature(int mic, int index, unsigned int& r0,
                                                    unsigned int& r1, unsigned int& r2,
                                                    unsigned int& r3) {
    // Function 2 with microphone and index; four reply bytes are copied unchanged.
    return microphone::read_bytes(*this, kGetMicFeature, {low(mic), low(index)},
                                  {&r0, &r1, &r2, &r3});
}

bool Feature8370MicrophoneGainAdjust::getMicFeatureInfo(int mic, int index, unsigned int& r0,
                                                        unsigned int& r1, unsigned int& type,
                                                        FeatureInfo& info) {
    // Same function 2 as getMicFeature, but the reply is read as two bytes, a type at byte 2 and
    // its sub-record from byte 3. At least 16 bytes are required.
    const auto p = kit::request(*this, {.function = kGetMicFeature,
                                        .params = {low(mic), low(index)},
                                        .min_length = kFeatureInfoReply});
    if (!p) {
        return false;
    }
    r0 = payload::u8(*p, 0);
    r1 = payload::u8(*p, 1);
    type = payload::u8(*p, 2);
    // For a type above 7 this returns false with r0, r1 and type already set and info unchanged.
    return read_setting(*p, kReplySetting, type, info);
}

bool Feature8370MicrophoneGainAdjust::setMicFeature(int mic, int type, int value, unsigned int& r0,
                                                    unsigned int& r1, unsigned int& r2) {
    // Function 3 with three single bytes; for example, value 0x1FF goes out as 0xFF.
    return microphone::read_bytes(*this, kSetMicFeature, {low(mic), low(type), low(value)},
                                  {&r0, &r1, &r2});
}

bool Feature8370MicrophoneGainAdjust::setMicFeatureInfo(int mic, Byte type,
                                                        const FeatureInfo& info) {
    // Without this check, write_setting would encode any type above 4, such as 9, with the long
    // layout.
    if (type > kHighestType) {
        return false;
    }
    // Only success is reported; the reply content is not read.
    return kit::request(*this,
                        {.function = kSetMicFeature, .params = write_setting(mic, type, info)})
        .has_value();
}

void Feature8370MicrophoneGainAdjust::onFeatureReport(unsigned event_index,
                                                      const std::vector<Byte>& payload) {
    // Records CommandResponseTooShort as the last error before a short event is dropped. Events
    // with an unknown index are dropped without an error.
    const auto too_short = [&payload](std::size_t needed) {
        if (payload.size() < needed) {
            set_last_error_code(ErrorCode::CommandResponseTooShort);
            return true;
        }
        return false;
    };
    if (too_short(1)) {
        return;
    }
    const int mic = payload::u8(payload, 0);
    if (event_index == kMicLevelChanged) {
        // Every byte after the microphone is passed on as the level list, which is empty for a
        // 1-byte event.
        const auto levels = payload::tail(payload, 1);
        kit::publish(*this, &Report::onMicLevelChanged,
                     "Feature8370MicrophoneGainAdjust::Report::onMicLevelChanged", mic,
                     std::vector<unsigned char>(levels.begin(), levels.end()));
    } else if (event_index == kMicMuteChanged) {
        if (too_short(2)) {
            return;
        }
        // Reports muted only when byte 1 is exactly 1; any other value publishes false.
        kit::publish(*this, &Report::onMicMuteChanged,
                     "Feature8370MicrophoneGainAdjust::Report::onMicMuteChanged", mic,
                     payload::u8(payload, 1) == 1);
    } else if (event_index == kMicFeatureInfoChanged) {
        if (too_short(kEventSetting)) {
            return;
        }
        // For example, type 6 needs 2 + 7 = 9 bytes. A type above 7 skips the length check.
        const unsigned type = payload::u8(payload, 1);
        // The sub-record of a known type must be there whole.
        if (type <= kHighestType && too_short(kEventSetting + setting_length(type))) {
            return;
        }
        // For a type above 7, read_setting leaves info as constructed, and that info is still
        // published with the type.
        FeatureInfo info;
        read_setting(payload, kEventSetting, type, info);
        kit::publish(*this, &Report::onMicFeatureInfoChanged,
                     "Feature8370MicrophoneGainAdjust::Report::onMicFeatureInfoChanged", mic,
                     static_cast<int>(type), info);
    }
}

} // namespace portix
